// The activity heat map: 18 weeks in columns, Sunday to Saturday in rows, ending with this week.
import type { HistoryRecord } from '../data/records';
import { dayIndex, dayStart, recordsPerDay, weekday } from './days';

export const HEAT_WEEKS = 18;
export const HEAT_LEVELS = 4;

export interface HeatCell {
  // Local midnight of the day.
  day: number;
  count: number;
  // 0 (nothing, or still to come) to 4 (as busy as the busiest day shown).
  level: number;
  future: boolean;
}

export interface MonthLabel {
  column: number;
  // Local midnight of the month's first day.
  month: number;
}

export interface HeatMap {
  // HEAT_WEEKS columns of seven cells, Sunday first.
  weeks: HeatCell[][];
  // Above the week holding each month's first day.
  months: MonthLabel[];
}

export function heatLevel(count: number, busiest: number): number {
  if (count <= 0 || busiest <= 0) return 0;
  return Math.min(HEAT_LEVELS, Math.ceil((count / busiest) * HEAT_LEVELS));
}

export function heatMap(history: readonly HistoryRecord[], now: number): HeatMap {
  const perDay = recordsPerDay(history, now);
  const today = dayIndex(now);
  const thisSunday = today - weekday(today);
  const first = thisSunday - (HEAT_WEEKS - 1) * 7;

  let busiest = 0;
  for (let day = first; day <= today; day += 1) busiest = Math.max(busiest, perDay.get(day) ?? 0);

  const weeks: HeatCell[][] = [];
  const months: MonthLabel[] = [];
  for (let column = 0; column < HEAT_WEEKS; column += 1) {
    const week: HeatCell[] = [];
    for (let row = 0; row < 7; row += 1) {
      const index = first + column * 7 + row;
      const future = index > today;
      const count = future ? 0 : (perDay.get(index) ?? 0);
      const start = dayStart(index);
      week.push({ day: start, count, level: future ? 0 : heatLevel(count, busiest), future });
      if (new Date(start).getDate() === 1) months.push({ column, month: start });
    }
    weeks.push(week);
  }
  return { weeks, months };
}
