// Local calendar days as "YYYY-MM-DD" texts, and the date texts the Folders screen shows.
import { dayMonthText, monthYearText, weekdayDateText, weekdayName } from '../data/dates';

const two = (n: number) => String(n).padStart(2, '0');

export function dayKey(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

// Local noon of a day text, so adding days never trips over a clock change.
export function dayNoon(day: string): number {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d, 12).getTime();
}

export function addDays(day: string, n: number): string {
  const d = new Date(dayNoon(day));
  d.setDate(d.getDate() + n);
  return dayKey(d.getTime());
}

// Whole local days from `a` to `b` (positive when b is later).
export function daysBetween(a: string, b: string): number {
  return Math.round((dayNoon(b) - dayNoon(a)) / 86_400_000);
}

const yearOf = (day: string) => day.slice(0, 4);

// First day of the week of the locale: 1 = Monday … 7 = Sunday; Monday when it does not tell.
export function weekStartDay(locale?: string): number {
  try {
    const loc = new Intl.Locale(locale ?? new Intl.DateTimeFormat().resolvedOptions().locale) as Intl.Locale & {
      getWeekInfo?: () => { firstDay?: number };
      weekInfo?: { firstDay?: number };
    };
    const info = loc.getWeekInfo?.() ?? loc.weekInfo;
    const first = info?.firstDay;
    return typeof first === 'number' && first >= 1 && first <= 7 ? first : 1;
  } catch {
    return 1;
  }
}

// The latest week start up to today, and today.
export function thisWeek(today: string, locale?: string): { from: string; to: string } {
  const first = weekStartDay(locale) % 7; // JavaScript counts Sunday as 0
  const weekday = new Date(dayNoon(today)).getDay();
  return { from: addDays(today, -((weekday - first + 7) % 7)), to: today };
}

// The weekday, then the date in the locale's order (a year only when asked).
export function weekdayDate(day: string, locale: string | undefined, weekday: 'long' | 'short', month: 'long' | 'short', year: boolean): string {
  return weekdayDateText(dayNoon(day), weekday, month, { locale, year });
}

// "Today", "Yesterday", else the long weekday, day and long month, with the year when not this one.
export function dayLabel(day: string, today: string, locale?: string): string {
  const diff = daysBetween(day, today);
  if (diff === 0) return 'Today';
  if (diff === 1) return 'Yesterday';
  return weekdayDate(day, locale, 'long', 'long', yearOf(day) !== yearOf(today));
}

// A short date: "Mon 16 Mar" this year, "16 Mar 2025" another year.
export function shortDate(day: string, today: string, locale?: string): string {
  if (yearOf(day) === yearOf(today)) return weekdayDate(day, locale, 'short', 'short', false);
  return dayMonthText(dayNoon(day), 'short', { locale, year: true });
}

export function shortWeekday(day: string, locale?: string): string {
  return weekdayName(dayNoon(day), 'short', locale);
}

export function longDayName(day: string, locale?: string): string {
  return weekdayDate(day, locale, 'long', 'long', false);
}

export function monthAndYear(day: string, locale?: string): string {
  return monthYearText(dayNoon(day), { locale });
}

export { localHourMinute as hourMinute } from '../data/dates';
