import { describe, expect, it } from 'vitest';
import { folderChipRow } from './folderChips';
import { formatElapsed, liveTail, stuckPhase } from './timing';
import { barState } from './testBar';
import { waveHeights, WAVE_WEIGHTS } from './wave';

describe('folder chips', () => {
  const seven = ['A', 'B', 'C', 'D', 'E', 'F', 'G'];

  it('with 7 folders and 3 visible shows three folders and "+4"; a choice from the rest stays in the collapsed row', () => {
    expect(folderChipRow(seven, 3, null, false)).toEqual({ folders: ['A', 'B', 'C'], more: 4, less: false });
    expect(folderChipRow(seven, 3, null, true)).toEqual({ folders: seven, more: 0, less: true });
    expect(folderChipRow(seven, 3, 'F', false)).toEqual({ folders: ['A', 'B', 'C', 'F'], more: 3, less: false });
    expect(folderChipRow(seven, 3, 'B', false)).toEqual({ folders: ['A', 'B', 'C'], more: 4, less: false });
  });

  it.each<[string[], number, string | null]>([
    [['A', 'B', 'C', 'D'], 3, null],
    [[], 3, null],
    [['A', 'B'], 2, 'gone'],
  ])('shows every folder when at most one more than the visible count: %j', (folders, visible, chosen) => {
    expect(folderChipRow(folders, visible, chosen, false)).toEqual({ folders, more: 0, less: false });
  });

  it('ignores a chosen folder that is no longer offered', () => {
    expect(folderChipRow(seven, 3, 'Z', false)).toEqual({ folders: ['A', 'B', 'C'], more: 4, less: false });
  });
});

describe('times', () => {
  it.each<[number, string]>([
    [0, '0:00'],
    [999, '0:00'],
    [5_000, '0:05'],
    [59_999, '0:59'],
    [60_000, '1:00'],
    [754_000, '12:34'],
    [-3_000, '0:00'],
    [NaN, '0:00'],
  ])('%i ms reads %s', (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it.each([
    ['listening', 'listening', 100_000, 0, 440_001, 'listening'],
    ['listening', 'listening', 100_000, 0, 440_000, null],
    ['listening by its own start', 'listening', 0, 200_000, 540_001, 'listening'],
    ['processing', 'processing', 0, 0, 480_001, 'processing'],
    ['processing', 'processing', 0, 0, 480_000, null],
    ['notice', 'notice', 0, 0, 30_001, 'notice'],
    ['idle', 'idle', 0, 0, 10_000_000, null],
  ] as const)('%s: stuck after its limit only', (_, phase, startedAt, phaseStart, now, expected) => {
    expect(stuckPhase(barState({ phase, startedAt }), phaseStart, now)).toBe(expected);
  });

  it('the live bubble shows the last 140 characters, whole code points', () => {
    const text = `${'x'.repeat(200)}${'é😀'.repeat(10)}`;
    const tail = liveTail(text);
    expect(Array.from(tail)).toHaveLength(140);
    expect(tail.endsWith('é😀')).toBe(true);
    expect(liveTail('short')).toBe('short');
  });
});

describe('the wave', () => {
  it('follows the level while listening, with a per-bar factor between 0.8 and 1.2', () => {
    expect(waveHeights('listening', 0.5, () => 0.5)).toEqual(WAVE_WEIGHTS.map((w) => 3 + w * 0.5 * 18));
    expect(waveHeights('listening', 4, () => 0)[4]).toBeCloseTo(3 + 18 * 0.8);
    expect(waveHeights('listening', 4, () => 0.999999)[4]).toBeCloseTo(3 + 18 * 1.2, 4);
    expect(waveHeights('listening', NaN, () => 0.5)[4]).toBe(3);
  });

  it('rests while idle and works while processing', () => {
    expect(waveHeights('idle', 1)[0]).toBeCloseTo(3 + 0.3 * 8 * 0.8);
    expect(waveHeights('processing', 1)[4]).toBe(7);
  });
});
