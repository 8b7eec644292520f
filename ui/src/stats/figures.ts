import type { HistoryRecord } from '../data/records';
export function wordsPerMinute(_history: HistoryRecord[]): number | null { return null; }
export function currentStreak(_history: HistoryRecord[], _now: number): number { return 0; }
