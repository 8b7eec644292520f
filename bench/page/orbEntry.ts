// Bundled for the browser by run.mjs: one frame of the orb (the maths, then the drawing), timed in the page.
import { backingSize, buildPoints, computeFrame, makeFrame, MOODS, type OrbMood } from '../../ui/src/orb/orbMath';
import { paintOrb } from '../../ui/src/orb/orbPaint';

function timeOrb(cssSize: number, pixelRatio: number, mood: OrbMood, frames: number) {
  const width = backingSize(cssSize, pixelRatio);
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = width;
  document.body.append(canvas);
  const g = canvas.getContext('2d');
  if (!g) throw new Error('no 2D canvas');
  const points = buildPoints(width);
  const frame = makeFrame(points.count);
  const maths: number[] = [];
  const total: number[] = [];
  for (let i = 0; i < frames; i++) {
    const t = 1 + i / 60;
    const start = performance.now();
    computeFrame(points, MOODS[mood], t, t * MOODS[mood].spin, width, frame);
    const computed = performance.now();
    paintOrb(g, width, points, frame);
    // Reading one pixel makes the canvas finish drawing inside the timed span.
    g.getImageData(0, 0, 1, 1);
    const end = performance.now();
    maths.push(computed - start);
    total.push(end - start);
  }
  canvas.remove();
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const p99 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.99)];
  return { width, points: points.count, maths_ms: median(maths), median_ms: median(total), p99_ms: p99(total) };
}

(globalThis as { kelvoBench?: unknown }).kelvoBench = { timeOrb };
