// Draws one computed frame of the orb on a 2D canvas: the dark lens, then the points added up.
import { ALARM_STOPS, buildPalette, COOL_STOPS, type OrbFrame, type OrbPoints } from './orbMath';

let colourCache: { cool: string[][]; alarm: string[][] } | null = null;
function colours() {
  if (!colourCache) {
    const css = (stops: typeof COOL_STOPS) => buildPalette(stops).map((hue) => hue.map(([r, g, b]) => `rgb(${r},${g},${b})`));
    colourCache = { cool: css(COOL_STOPS), alarm: css(ALARM_STOPS) };
  }
  return colourCache;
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

  g.globalCompositeOperation = 'lighter';
  const palette = frame.alarm ? colours().alarm : colours().cool;
  const sprite = glow();
  for (let n = 0; n < points.count; n++) {
    const size = frame.size[n];
    if (frame.glow[n] > 0 && sprite) {
      const across = 4.4 * size;
      g.globalAlpha = frame.glow[n];
      g.drawImage(sprite, frame.px[n] - across / 2, frame.py[n] - across / 2, across, across);
      continue;
    }
    g.globalAlpha = frame.alpha[n];
    g.fillStyle = palette[frame.hue[n]][frame.shade[n]];
    g.fillRect(frame.px[n] - size / 2, frame.py[n] - size / 2, size, size);
  }
  g.globalAlpha = 1;
  g.globalCompositeOperation = 'source-over';
}
