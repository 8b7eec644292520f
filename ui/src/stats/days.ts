// Local calendar days as whole numbers, so that day steps ignore daylight-saving shifts.
import { recordDate } from '../data/dates';
import type { HistoryRecord } from '../data/records';

const DAY_MS = 86_400_000;

// The local day of a moment, counted from 1 January 1970.
export function dayIndex(ms: number): number {
  const d = new Date(ms);
  return Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS);
}

// Local midnight at the start of a day.
export function dayStart(index: number): number {
  const d = new Date(index * DAY_MS);
  return new Date(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()).getTime();
}

// 0 for Sunday to 6 for Saturday (1 January 1970 was a Thursday).
export function weekday(index: number): number {
  return (((index + 4) % 7) + 7) % 7;
}

// The record's local day: its `createdAt`, else the time in its id; null when it has neither.
export function recordDay(record: HistoryRecord, now: number): number | null {
  const ms = recordDate(record, now);
  return ms === null ? null : dayIndex(ms);
}

// How many records fall on each dated day.
export function recordsPerDay(history: readonly HistoryRecord[], now: number): Map<number, number> {
  const perDay = new Map<number, number>();
  for (const record of history) {
    const day = recordDay(record, now);
    if (day !== null) perDay.set(day, (perDay.get(day) ?? 0) + 1);
  }
  return perDay;
}
