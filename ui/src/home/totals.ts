// The right column's figures: written words in total, and how such totals are written.
import type { HistoryRecord } from '../data/records';

export function countWords(text: string): number {
  const words = text.match(/\S+/g);
  return words ? words.length : 0;
}

export function totalWrittenWords(history: readonly HistoryRecord[]): number {
  let total = 0;
  for (const record of history) total += countWords(record.polishedText);
  return total;
}

// 1,000,000 and more as "1.2M", 10,000 and more as "12.3K"; below, the locale's grouping.
export function formatTotal(n: number, locale?: string): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 10_000) return `${(n / 1_000).toFixed(1)}K`;
  return n.toLocaleString(locale);
}
