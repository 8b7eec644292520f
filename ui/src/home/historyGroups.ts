// History grouped by local day, newest first: "Today", "Yesterday", the long date, and
// "Earlier" (last) for records that carry no date at all.
import { recordDate, sameLocalDay } from '../data/dates';
import type { HistoryRecord } from '../data/records';
import { clockText, dayMonthText } from '../data/dates';

export interface HistoryRow {
  record: HistoryRecord;
  // The record's date (ms) when it has one.
  at: number | null;
}

export interface HistoryGroup {
  label: string;
  rows: HistoryRow[];
}

export const EARLIER = 'Earlier';

// The same clock time one calendar day earlier, so a day of 23 or 25 hours still counts once.
function dayBefore(ms: number): number {
  const d = new Date(ms);
  d.setDate(d.getDate() - 1);
  return d.getTime();
}

export function dayLabel(at: number, now: number, locale?: string): string {
  if (sameLocalDay(at, now)) return 'Today';
  if (sameLocalDay(at, dayBefore(now))) return 'Yesterday';
  return dayMonthText(at, 'long', { locale, year: true });
}

// Groups keep the order in which their first record appears; "Earlier" always comes last.
export function groupHistory(records: readonly HistoryRecord[], now: number, locale?: string): HistoryGroup[] {
  const groups = new Map<string, HistoryGroup>();
  const undated: HistoryRow[] = [];
  for (const record of records) {
    const at = recordDate(record, now);
    if (at === null) {
      undated.push({ record, at });
      continue;
    }
    const label = dayLabel(at, now, locale);
    const group = groups.get(label);
    if (group) group.rows.push({ record, at });
    else groups.set(label, { label, rows: [{ record, at }] });
  }
  const list = [...groups.values()];
  if (undated.length > 0) list.push({ label: EARLIER, rows: undated });
  return list;
}

// The row's time: locale hour and two-digit minute, lower case; the stored text without a date.
export function rowTimeText(row: HistoryRow, locale?: string): string {
  if (row.at === null) return row.record.timestamp ?? '';
  return clockText(row.at, { locale }).toLowerCase();
}
