// The strip of days above a folder's notes: from its first dated note (or 27 days back,
// whichever is earlier) up to today.
import { addDays, daysBetween, longDayName, shortWeekday } from './days';
import type { NoteView } from './noteViews';

export interface DayCell {
  day: string;
  label: string;
  dayNumber: number;
  count: number;
  dots: number;
  name: string;
}

export const STRIP_MIN_DAYS_BACK = 27;

export function dotCount(n: number): number {
  if (n <= 0) return 0;
  if (n === 1) return 1;
  return n <= 4 ? 2 : 3;
}

export function dayStrip(folderNotes: readonly NoteView[], today: string, locale?: string): DayCell[] {
  const counts = new Map<string, number>();
  for (const v of folderNotes) if (v.day !== null) counts.set(v.day, (counts.get(v.day) ?? 0) + 1);
  let first = addDays(today, -STRIP_MIN_DAYS_BACK);
  for (const day of counts.keys()) if (day < first) first = day;
  const cells: DayCell[] = [];
  const length = daysBetween(first, today);
  for (let i = 0; i <= length; i += 1) {
    const day = addDays(first, i);
    const count = counts.get(day) ?? 0;
    cells.push({
      day,
      label: day === today ? 'Today' : shortWeekday(day, locale),
      dayNumber: Number(day.slice(8)),
      count,
      dots: dotCount(count),
      name: `${longDayName(day, locale)}: ${count} ${count === 1 ? 'note' : 'notes'}`,
    });
  }
  return cells;
}
