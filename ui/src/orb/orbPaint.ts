// Draws one computed frame of the orb on a 2D canvas: the dark lens, then the points added up.
// The points are summed into a pixel buffer of our own (one put per frame) rather than drawn
// one canvas call each: a call per point with its own colour costs ten times as much.
import { ALARM_STOPS, buildPalette, COOL_STOPS, type OrbFrame, type OrbPoints, type Rgb } from './orbMath';

let paletteCache: { cool: Rgb[][]; alarm: Rgb[][] } | null = null;
function palettes() {
  if (!paletteCache) paletteCache = { cool: buildPalette(COOL_STOPS), alarm: buildPalette(ALARM_STOPS) };
  return paletteCache;
}

let glowSprite: HTMLCanvasElement | null = null;
function glow(): HTMLCanvasElement | null {
  if (glowSprite) return glowSprite;
  const sprite = document.createElement('canvas');
  sprite.width = sprite.height = 64;
  const g = sprite.getContext('2d');
  if (!g) return null;
  const gradient = g.createRadialGradient(32, 32, 0, 32, 32, 32);
  gradient.addColorStop(0, 'rgba(255,255,255,1)');
  gradient.addColorStop(1, 'rgba(255,255,255,0)');
  g.fillStyle = gradient;
  g.fillRect(0, 0, 64, 64);
  glowSprite = sprite;
  return sprite;
}

// Light added per pixel, as the canvas's additive mode would add it.
export interface LightBuffer {
  width: number;
  light: Float32Array; // r, g, b per pixel
  // The rows and columns touched since the last clear: only they are cleared and copied.
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function makeLightBuffer(width: number): LightBuffer {
  return { width, light: new Float32Array(width * width * 3), left: width, top: width, right: 0, bottom: 0 };
}

function clearLight(buffer: LightBuffer): void {
  const { width, light } = buffer;
  for (let y = buffer.top; y < buffer.bottom; y++) light.fill(0, (y * width + buffer.left) * 3, (y * width + buffer.right) * 3);
  buffer.left = buffer.top = width;
  buffer.right = buffer.bottom = 0;
}

// Adds a square of side `size` centred on (x, y), its edge pixels by the part they cover.
export function addSquare(buffer: LightBuffer, x: number, y: number, size: number, colour: Rgb, alpha: number): void {
  const { width, light } = buffer;
  const x0 = x - size / 2;
  const x1 = x + size / 2;
  const y0 = y - size / 2;
  const y1 = y + size / 2;
  const left = Math.max(0, Math.floor(x0));
  const right = Math.min(width, Math.ceil(x1));
  const top = Math.max(0, Math.floor(y0));
  const bottom = Math.min(width, Math.ceil(y1));
  if (!(left < right && top < bottom)) return; // outside, or not a number
  buffer.left = Math.min(buffer.left, left);
  buffer.right = Math.max(buffer.right, right);
  buffer.top = Math.min(buffer.top, top);
  buffer.bottom = Math.max(buffer.bottom, bottom);
  for (let py = top; py < bottom; py++) {
    const cy = Math.min(y1, py + 1) - Math.max(y0, py);
    for (let px = left; px < right; px++) {
      const weight = alpha * cy * (Math.min(x1, px + 1) - Math.max(x0, px));
      const at = (py * width + px) * 3;
      light[at] += colour[0] * weight;
      light[at + 1] += colour[1] * weight;
      light[at + 2] += colour[2] * weight;
    }
  }
}

// The summed light of the touched area as opaque pixels: black adds nothing when laid on
// with additive blending.
function toImage(buffer: LightBuffer, image: ImageData): void {
  const { light, width, left, right } = buffer;
  const data = image.data;
  for (let y = buffer.top; y < buffer.bottom; y++) {
    for (let x = left, i = (y * width + left) * 3, j = (y * width + left) * 4; x < right; x++, i += 3, j += 4) {
      data[j] = light[i];
      data[j + 1] = light[i + 1];
      data[j + 2] = light[i + 2];
      data[j + 3] = light[i] + light[i + 1] + light[i + 2] > 0 ? 255 : 0;
    }
  }
}

interface Scratch {
  buffer: LightBuffer;
  image: ImageData;
  layer: HTMLCanvasElement;
}
const scratchByWidth = new Map<number, Scratch>();

function scratchFor(width: number): Scratch | null {
  let scratch = scratchByWidth.get(width);
  if (scratch) return scratch;
  const layer = document.createElement('canvas');
  layer.width = layer.height = width;
  const g = layer.getContext('2d');
  if (!g) return null;
  scratch = { buffer: makeLightBuffer(width), image: g.createImageData(width, width), layer };
  scratchByWidth.set(width, scratch);
  return scratch;
}

export function paintOrb(g: CanvasRenderingContext2D, width: number, points: OrbPoints, frame: OrbFrame): void {
  g.globalCompositeOperation = 'source-over';
  g.globalAlpha = 1;
  g.clearRect(0, 0, width, width);
  const lens = g.createRadialGradient(width / 2, 0.52 * width, 0.036 * width, width / 2, width / 2, 0.5 * width);
  lens.addColorStop(0, '#0c0a1c');
  lens.addColorStop(0.8, '#040309');
  lens.addColorStop(0.94, '#040309');
  lens.addColorStop(1, 'rgba(4,3,9,0)');
  g.fillStyle = lens;
  g.beginPath();
  g.arc(width / 2, width / 2, width / 2, 0, 2 * Math.PI);
  g.fill();

  const scratch = scratchFor(width);
  if (!scratch) return;
  const palette = frame.alarm ? palettes().alarm : palettes().cool;
  clearLight(scratch.buffer);
  const glowing: number[] = [];
  for (let n = 0; n < points.count; n++) {
    if (frame.glow[n] > 0) glowing.push(n);
    else addSquare(scratch.buffer, frame.px[n], frame.py[n], frame.size[n], palette[frame.hue[n]][frame.shade[n]], frame.alpha[n]);
  }
  const { left, top, right, bottom } = scratch.buffer;
  g.globalCompositeOperation = 'lighter';
  if (left < right && top < bottom) {
    toImage(scratch.buffer, scratch.image);
    scratch.layer.getContext('2d')?.putImageData(scratch.image, 0, 0, left, top, right - left, bottom - top);
    const w = right - left;
    const h = bottom - top;
    g.drawImage(scratch.layer, left, top, w, h, left, top, w, h);
  }
  const sprite = glow();
  if (sprite) {
    for (const n of glowing) {
      const across = 4.4 * frame.size[n];
      g.globalAlpha = frame.glow[n];
      g.drawImage(sprite, frame.px[n] - across / 2, frame.py[n] - across / 2, across, across);
    }
  }
  g.globalAlpha = 1;
  g.globalCompositeOperation = 'source-over';
}
