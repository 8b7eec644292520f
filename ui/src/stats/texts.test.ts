import { describe, expect, it } from 'vitest';
import { barWidth, daysText, gaugeFill, missingWpmNote, MISSING_WPM_NOTE, pagesText, speedText, wpmText } from './texts';

describe('figure texts', () => {
  it.each([
    [null, '—', '—', 0],
    [0, '0', '0.0×', 0],
    [40, '40', '1.0×', 0.2],
    [143, '143', '3.6×', 0.715],
    [200, '200', '5.0×', 1],
    [260, '260', '6.5×', 1],
  ])('%s wpm: %s, %s, gauge %f', (wpm, text, speed, fill) => {
    expect(wpmText(wpm)).toBe(text);
    expect(speedText(wpm)).toBe(speed);
    expect(gaugeFill(wpm)).toBeCloseTo(fill);
  });

  it.each([
    [0, 'Keep going — every word counts.'],
    [249, 'Keep going — every word counts.'],
    [250, "That's about 1 page of writing!"],
    [749, "That's about 1 page of writing!"],
    [750, "That's about 2 pages of writing!"],
    [12_345, "That's about 25 pages of writing!"],
  ])('%i words: %s', (words, text) => expect(pagesText(words)).toBe(text));

  it.each([
    [0, '0 days'],
    [1, '1 day'],
    [2, '2 days'],
  ])('%i: %s', (n, text) => expect(daysText(n)).toBe(text));

  it.each([
    [null, 0, null],
    [null, 3, MISSING_WPM_NOTE],
    [90, 3, null],
  ])('wpm %s with %i dictations: note %s', (wpm, dictations, note) => expect(missingWpmNote(wpm, dictations)).toBe(note));

  it.each([
    [0, 9],
    [8, 9],
    [9, 9],
    [33, 33],
    [100, 100],
  ])('a share of %i%% draws a bar of %i%%', (share, width) => expect(barWidth(share)).toBe(width));
});
