// The Stats screen's texts that depend on the figures.
import { pagesOfWriting } from './figures';
import { monthName, weekdayDateText } from '../data/dates';

export const NO_FIGURE = '—';
const TYPING_WPM = 40;
const GAUGE_FULL_WPM = 200;

export const MISSING_WPM_NOTE =
  "Words per minute appears after your next dictations (older ones didn't record how long you spoke).";

export function wpmText(wpm: number | null): string {
  return wpm === null ? NO_FIGURE : String(wpm);
}

// How far the half-circle gauge is filled, 0 to 1.
export function gaugeFill(wpm: number | null): number {
  return wpm === null ? 0 : Math.max(0, Math.min(1, wpm / GAUGE_FULL_WPM));
}

// How many times faster than typing.
export function speedText(wpm: number | null): string {
  return wpm === null ? NO_FIGURE : `${(wpm / TYPING_WPM).toFixed(1)}×`;
}

export function pagesText(totalWords: number): string {
  const n = pagesOfWriting(totalWords);
  if (n === 0) return 'Keep going — every word counts.';
  return `That's about ${n} page${n === 1 ? '' : 's'} of writing!`;
}

export function daysText(n: number): string {
  return `${n} ${n === 1 ? 'day' : 'days'}`;
}

// Shown when there are dictations but none of them says how long it was spoken.
export function missingWpmNote(wpm: number | null, dictations: number): string | null {
  return wpm === null && dictations > 0 ? MISSING_WPM_NOTE : null;
}

// Bars never shrink below 9 % so that a small share stays visible.
export function barWidth(share: number): number {
  return Math.max(9, Math.min(100, share));
}

export function formatCount(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(n);
}

export function monthText(ms: number, locale?: string): string {
  return monthName(ms, 'short', locale);
}

export function dayTitle(ms: number, count: number, locale?: string): string {
  const date = weekdayDateText(ms, 'short', 'short', { locale, year: true });
  return `${date}: ${count} dictation${count === 1 ? '' : 's'}`;
}
