import { describe, expect, it } from 'vitest';
import { addSquare, makeLightBuffer } from './orbPaint';

const total = (light: Float32Array) => light.reduce((sum, v) => sum + v, 0);

describe('the orb pixel buffer', () => {
  it('adds a square by the share of each pixel it covers, as additive drawing would', () => {
    const buffer = makeLightBuffer(8);
    addSquare(buffer, 2, 2, 2, [100, 0, 0], 1);
    const red = (x: number, y: number) => buffer.light[(y * 8 + x) * 3];
    expect([red(1, 1), red(2, 1), red(1, 2), red(2, 2), red(3, 3)]).toEqual([100, 100, 100, 100, 0]);

    addSquare(buffer, 4.5, 2, 2, [100, 0, 0], 0.5); // half a pixel further on: the edges are half covered
    expect([red(3, 1), red(4, 1), red(5, 1)]).toEqual([25, 50, 25]);
    expect(total(buffer.light)).toBeCloseTo(400 + 100 * 0.5 * 4);
    expect([buffer.left, buffer.top, buffer.right, buffer.bottom]).toEqual([1, 1, 6, 3]);
  });

  it('clips a square at the edges and ignores one entirely outside', () => {
    const buffer = makeLightBuffer(4);
    addSquare(buffer, 0, 0, 2, [0, 0, 10], 1);
    expect(total(buffer.light)).toBeCloseTo(10);
    addSquare(buffer, -5, 20, 2, [0, 0, 10], 1);
    addSquare(buffer, Number.NaN, 1, 2, [0, 0, 10], 1);
    expect(total(buffer.light)).toBeCloseTo(10);
    expect([buffer.left, buffer.top, buffer.right, buffer.bottom]).toEqual([0, 0, 1, 1]);
  });
});
