import { describe, expect, it } from 'vitest';
import {
  ALARM_STOPS, backingSize, buildPalette, buildPoints, computeFrame, COOL_STOPS, easeToward, envelope, latticeCount,
  makeFrame, MOODS, mulberry32, orbLook, PALETTE_BASE,
} from './orbMath';

describe('the orb points', () => {
  it.each([
    [56, 420],
    [168, 773],
    [220, 1012],
    [660, 3036],
    [2000, 3600],
  ])('a backing width of %i px has %i lattice points plus 14 %% loose ones', (width, lattice) => {
    expect(latticeCount(width)).toBe(lattice);
    const points = buildPoints(width);
    expect(points.count).toBe(lattice + Math.ceil(0.14 * lattice));
    expect(points.shell.subarray(0, lattice).every((s) => s === 1)).toBe(true);
    expect(points.shell.subarray(lattice).every((s) => s >= 1.03 && s < 1.16 + 1e-6)).toBe(true);
  });

  it('Mulberry32 from seed 7 draws the same numbers every time', () => {
    const random = mulberry32(7);
    // Worked out independently of this code.
    for (const expected of [0.011704753153026104, 0.06195825757458806, 0.97690763277933, 0.6990287057124078]) {
      expect(random()).toBe(expected);
    }
  });

  it('lays the first lattice points on the Fibonacci spiral, seeded in order', () => {
    const points = buildPoints(56);
    const first = [points.x[0], points.y[0], points.z[0]];
    const second = [points.x[1], points.y[1], points.z[1]];
    [0.06896546837123908, 0.9976190476190476, 0].forEach((v, i) => expect(first[i]).toBeCloseTo(v, 6));
    [-0.08797491774909455, 0.9928571428571429, 0.08059223116771858].forEach((v, i) => expect(second[i]).toBeCloseTo(v, 6));
    expect(points.seed[0]).toBeCloseTo(0.011704753153026104, 6);
    expect(points.seed[1]).toBeCloseTo(0.06195825757458806, 6);
    for (let n = 0; n < points.count; n++) {
      expect(Math.hypot(points.x[n], points.y[n], points.z[n])).toBeCloseTo(1, 5);
    }
  });
});

describe('the orb colours', () => {
  it('runs from the first to the last stop, each shade mixed from the base colour', () => {
    for (const stops of [COOL_STOPS, ALARM_STOPS]) {
      const palette = buildPalette(stops);
      expect(palette).toHaveLength(64);
      expect(palette[0]).toHaveLength(16);
      expect(palette[0][15]).toEqual(stops[0]);
      expect(palette[63][15]).toEqual(stops[5]);
      expect(palette[0][0]).toEqual(stops[0].map((c, i) => Math.round(PALETTE_BASE[i] + (c - PALETTE_BASE[i]) * 0.62)));
    }
    // Hue 21 sits 1/3 of the way from stop 1 to stop 2 (21/63 × 5 = 1.667).
    expect(buildPalette(COOL_STOPS)[21][15]).toEqual([
      Math.round(123 + (176 - 123) * (2 / 3)), Math.round(108 + (79 - 108) * (2 / 3)), Math.round(240 + (203 - 240) * (2 / 3)),
    ]);
  });
});

describe('the orb in motion', () => {
  it.each([
    [0, 0.15319332215293816],
    [0.05, 0.39596234775515676],
    [1.2, 0.13137705566725147],
    [3.9, 0.003293826896651766], // in a pause
  ])('the talking envelope at %f s is %f', (t, value) => {
    expect(envelope(t)).toBeCloseTo(value, 9);
  });

  it('eases toward the mood by 1 - e^(-3 dt), with steps capped at 0.05 s', () => {
    const params = { ...MOODS.idle };
    const angle = easeToward(params, MOODS.thinking, 0.02, 1);
    const f = 1 - Math.exp(-3 * 0.02);
    expect(params.spin).toBeCloseTo(0.22 + (0.75 - 0.22) * f, 12);
    expect(angle).toBeCloseTo(1 + 0.02 * params.spin, 12);

    const long = { ...MOODS.idle };
    const capped = { ...MOODS.idle };
    easeToward(long, MOODS.oops, 5, 0);
    easeToward(capped, MOODS.oops, 0.05, 0);
    expect(long).toEqual(capped);
  });

  it('keeps every point of a frame on the canvas and uses the alarm colours when alarmed', () => {
    for (const [mood, width] of [['idle', 168], ['thinking', 120], ['celebrate', 660], ['oops', 168]] as const) {
      const points = buildPoints(width);
      const frame = makeFrame(points.count);
      computeFrame(points, MOODS[mood], 1.2, 1.2 * MOODS[mood].spin, width, frame);
      for (let n = 0; n < points.count; n++) {
        expect(frame.px[n]).toBeGreaterThan(0);
        expect(frame.px[n]).toBeLessThan(width);
        expect(frame.alpha[n]).toBeLessThanOrEqual(1);
        expect(frame.hue[n]).toBeLessThan(64);
        expect(frame.shade[n]).toBeLessThan(16);
      }
      expect(frame.alarm).toBe(mood === 'oops');
    }
  });

  it.each([
    [56, 1, 56],
    [56, 2, 112],
    [56, 4, 168],
    [40, Number.NaN, 40],
  ])('a %i px orb at pixel ratio %f has a %i px backing store', (css, ratio, backing) => {
    expect(backingSize(css, ratio)).toBe(backing);
  });

  it('sizes dots and brightness by width', () => {
    expect(orbLook(100)).toEqual({ dot: 1.8, boost: 1.45 });
    expect(orbLook(660)).toEqual({ dot: 0.0074 * 660, boost: 1.15 });
  });
});
