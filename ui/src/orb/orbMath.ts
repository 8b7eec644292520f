// The orb that stands for the Kelvo Engine: its points, moods, colours and per-frame maths.
// Pure and allocation-free per frame, so it can be tested and measured without a canvas.

export type Rgb = readonly [number, number, number];

// Mulberry32: a small seeded generator, so the orb looks the same every time.
export function mulberry32(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const ORB_SEED = 7;

export function latticeCount(backingWidth: number): number {
  return Math.round(Math.min(3600, Math.max(420, backingWidth * 4.6)));
}

export interface OrbPoints {
  count: number;
  x: Float32Array;
  y: Float32Array;
  z: Float32Array;
  seed: Float32Array;
  shell: Float32Array;
}

// A Fibonacci lattice on the unit sphere plus 14 % loose points on a slightly larger shell.
export function buildPoints(backingWidth: number): OrbPoints {
  const lattice = latticeCount(backingWidth);
  const extra = Math.ceil(0.14 * lattice);
  const count = lattice + extra;
  const points: OrbPoints = {
    count,
    x: new Float32Array(count),
    y: new Float32Array(count),
    z: new Float32Array(count),
    seed: new Float32Array(count),
    shell: new Float32Array(count),
  };
  const random = mulberry32(ORB_SEED);
  const golden = Math.PI * (3 - Math.sqrt(5));
  for (let n = 0; n < lattice; n++) {
    const y = 1 - (2 * (n + 0.5)) / lattice;
    const r = Math.sqrt(1 - y * y);
    const angle = n * golden;
    points.x[n] = Math.cos(angle) * r;
    points.y[n] = y;
    points.z[n] = Math.sin(angle) * r;
    points.seed[n] = random();
    points.shell[n] = 1;
  }
  for (let n = lattice; n < count; n++) {
    const y = 1 - 2 * random();
    const angle = 2 * Math.PI * random();
    const r = Math.sqrt(Math.max(0, 1 - y * y));
    points.x[n] = Math.cos(angle) * r;
    points.y[n] = y;
    points.z[n] = Math.sin(angle) * r;
    points.seed[n] = random();
    points.shell[n] = 1.03 + 0.13 * random();
  }
  return points;
}

export interface OrbParams {
  spin: number;
  amp: number;
  talk: number;
  ripple: number;
  swirl: number;
  burst: number;
  jitter: number;
  alarm: number;
  warm: number;
  spark: number;
  bright: number;
}

export type OrbMood = 'idle' | 'listening' | 'thinking' | 'happy' | 'idea' | 'celebrate' | 'oops';

const mood = (
  spin: number, amp: number, talk: number, ripple: number, swirl: number, burst: number,
  jitter: number, alarm: number, warm: number, spark: number, bright: number,
): OrbParams => ({ spin, amp, talk, ripple, swirl, burst, jitter, alarm, warm, spark, bright });

export const MOODS: Readonly<Record<OrbMood, Readonly<OrbParams>>> = {
  idle: mood(0.22, 0.035, 0, 0, 0, 0, 0, 0, 0, 0.004, 1),
  listening: mood(0.32, 0.04, 0, 1, 0, 0, 0, 0, 0, 0.006, 1.05),
  thinking: mood(0.75, 0.05, 0.9, 0, 1, 0, 0, 0, 0, 0.006, 1.05),
  happy: mood(0.3, 0.045, 0.3, 0, 0, 0, 0, 0, 0.22, 0.01, 1.15),
  idea: mood(0.3, 0.05, 0.2, 0, 0, 0, 0, 0, 0.1, 0.035, 1.12),
  celebrate: mood(0.55, 0.06, 0.35, 0, 0, 1, 0, 0, 0.25, 0.05, 1.3),
  oops: mood(0.1, 0.03, 0, 0, 0, 0, 1, 1, 0, 0, 0.85),
};

export const MAX_STEP_S = 0.05;

// One frame's easing toward the mood; returns the spin angle after the step.
export function easeToward(params: OrbParams, target: Readonly<OrbParams>, dt: number, spinAngle: number): number {
  const step = Math.min(MAX_STEP_S, Math.max(0, dt));
  const fraction = 1 - Math.exp(-3 * step);
  for (const key of Object.keys(target) as Array<keyof OrbParams>) {
    params[key] += (target[key] - params[key]) * fraction;
  }
  return spinAngle + step * params.spin;
}

const TAU = 2 * Math.PI;

// How open the "mouth" is while the orb talks: two syllable rates, a phrase swell and pauses.
export function envelope(t: number): number {
  const a = Math.max(0, Math.sin(TAU * 4.1 * t)) ** 2 * 0.7;
  const b = Math.max(0, Math.sin(TAU * 6.7 * t + 1.3)) ** 2 * 0.3;
  const phrase = 0.55 + 0.45 * Math.sin(TAU * 0.45 * t);
  const pause = Math.sin(TAU * 0.18 * t) > -0.6 ? 1 : 0.15;
  return (a + b) * phrase * pause;
}

// --- colours ---------------------------------------------------------------------------------

export const HUES = 64;
export const SHADES = 16;
export const PALETTE_BASE: Rgb = [52, 64, 150];
export const COOL_STOPS: readonly Rgb[] = [
  [94, 200, 255], [123, 108, 240], [176, 79, 203], [240, 80, 122], [255, 138, 76], [255, 198, 107],
];
export const ALARM_STOPS: readonly Rgb[] = [
  [255, 120, 120], [240, 80, 100], [230, 70, 80], [255, 110, 70], [255, 150, 60], [255, 200, 90],
];

// palette[hue][shade] as [r, g, b].
export function buildPalette(stops: readonly Rgb[]): Rgb[][] {
  const palette: Rgb[][] = [];
  for (let h = 0; h < HUES; h++) {
    const at = (h / (HUES - 1)) * (stops.length - 1);
    const i = Math.min(stops.length - 2, Math.floor(at));
    const f = at - i;
    const hue = [0, 1, 2].map((c) => stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f);
    const shades: Rgb[] = [];
    for (let j = 0; j < SHADES; j++) {
      const mix = 0.62 + (0.38 * j) / (SHADES - 1);
      shades.push([0, 1, 2].map((c) => Math.round(PALETTE_BASE[c] + (hue[c] - PALETTE_BASE[c]) * mix)) as unknown as Rgb);
    }
    palette.push(shades);
  }
  return palette;
}

// --- one frame ---------------------------------------------------------------------------------

export interface OrbLook {
  dot: number;
  boost: number;
}

export function orbLook(backingWidth: number): OrbLook {
  return { dot: Math.max(1.8, 0.0074 * backingWidth), boost: backingWidth < 220 ? 1.45 : 1.15 };
}

// Where each point lands and how it is drawn; `glow` > 0 draws a glow of that opacity instead.
export interface OrbFrame {
  px: Float32Array;
  py: Float32Array;
  size: Float32Array;
  hue: Uint8Array;
  shade: Uint8Array;
  alpha: Float32Array;
  glow: Float32Array;
  alarm: boolean;
}

export function makeFrame(count: number): OrbFrame {
  return {
    px: new Float32Array(count),
    py: new Float32Array(count),
    size: new Float32Array(count),
    hue: new Uint8Array(count),
    shade: new Uint8Array(count),
    alpha: new Float32Array(count),
    glow: new Float32Array(count),
    alarm: false,
  };
}

export function computeFrame(
  points: OrbPoints, params: Readonly<OrbParams>, t: number, spinAngle: number, width: number, out: OrbFrame,
): void {
  const { dot, boost } = orbLook(width);
  const half = width / 2;
  const scale = 0.36 * width;
  const cosA = Math.cos(spinAngle);
  const sinA = Math.sin(spinAngle);
  const tilt = 0.38 + 0.08 * Math.sin(0.3 * t);
  const cosT = Math.cos(tilt);
  const sinT = Math.sin(tilt);
  const talkNow = params.talk * envelope(t);
  const burst = params.burst * Math.exp(-5 * ((t % 2.4) / 2.4));
  const shake = t % 1.6 < 0.35 ? params.jitter * Math.sin(70 * t) * 0.008 * width : 0;
  out.alarm = params.alarm > 0.5;

  for (let n = 0; n < points.count; n++) {
    const x = points.x[n];
    const y = points.y[n];
    const z = points.z[n];
    const s = points.seed[n];
    const outer = points.shell[n] > 1;

    let g =
      params.amp *
      (0.5 * Math.sin(3.1 * x + 1.7 * t + 6.28 * s) + 0.3 * Math.sin(4.3 * y - 1.3 * t) + 0.2 * Math.sin(5.7 * z + 2.1 * t));
    if (params.swirl > 0.01) g += 0.045 * params.swirl * Math.sin(6 * Math.atan2(z, x) + 3 * y - 2.6 * t);
    if (params.jitter > 0.01) g += 0.02 * params.jitter * Math.sin(40 * t + 90 * s);

    // About the vertical axis, then tilted toward the viewer.
    const x1 = x * cosA + z * sinA;
    const z1 = -x * sinA + z * cosA;
    const E = x1;
    const O = y * cosT - z1 * sinT;
    const k = y * sinT + z1 * cosT;

    if (talkNow > 0) {
      const below = Math.max(0, -O);
      g += talkNow * 0.16 * below * below * (0.6 + 0.4 * Math.sin(40 * s + 9 * t));
    }
    if (k > 0 && params.ripple > 0) g += params.ripple * 0.05 * Math.sin(14 * Math.sqrt(E * E + O * O) - 7 * t) * k;

    const radius = points.shell[n] * (1 + g) * (1 + burst * (0.12 + 0.2 * s));
    const p = 2.8 / (2.8 - k * radius);
    out.px[n] = half + E * radius * scale * p + shake;
    out.py[n] = half - O * radius * scale * p;

    const edge = (1 - Math.abs(k)) ** 2.2;
    out.size[n] = dot * (0.9 + 0.25 * (k + 1)) * (1 + 0.25 * edge) * (outer ? 0.8 : 1);

    let glow = 0;
    if (s < params.spark) {
      const intensity = Math.max(0, Math.sin(3 * t + 500 * s)) ** 8;
      if (intensity > 0.05) glow = intensity;
    }
    out.glow[n] = glow;

    const hue = Math.min(1, Math.max(0, (1 - O) / 2 + 0.25 * params.warm));
    out.hue[n] = Math.round(hue * (HUES - 1));
    out.shade[n] = Math.round(Math.min(1, edge) * (SHADES - 1));
    out.alpha[n] = Math.min(
      1,
      (0.62 + 0.38 * edge) * (k > 0 ? 1 : 0.7) * params.bright * (outer ? 0.6 : 1) * boost,
    );
  }
}

// The size of the canvas's backing store: CSS size times the pixel ratio, at most 3x.
export function backingSize(cssSize: number, pixelRatio: number): number {
  const ratio = Number.isFinite(pixelRatio) && pixelRatio > 0 ? Math.min(3, pixelRatio) : 1;
  return Math.max(1, Math.round(cssSize * ratio));
}

// The time a still orb is drawn at.
export const STILL_TIME_S = 1.2;
