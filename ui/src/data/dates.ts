// Dates of records and the local time texts the page stores and shows.

const EARLIEST_MS = Date.UTC(2020, 0, 1);
const DAY_MS = 86_400_000;

const two = (n: number) => String(n).padStart(2, '0');

// Two-digit local hour and minute joined by a colon.
export function localHourMinute(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

// `createdAt` when it parses; else the first 13 digits in the id, when they are a time between
// 1 January 2020 and one day after now; else no date.
export function recordDate(record: { createdAt?: string; id: string }, now: number): number | null {
  if (record.createdAt) {
    const parsed = Date.parse(record.createdAt);
    if (!Number.isNaN(parsed)) return parsed;
  }
  const digits = /\d{13}/.exec(record.id);
  if (!digits) return null;
  const ms = Number(digits[0]);
  return ms >= EARLIEST_MS && ms <= now + DAY_MS ? ms : null;
}

export function sameLocalDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

// The locale used for date texts: the web view's unless a test fixes one.
export interface DateLocale {
  locale?: string;
}

export function localDateString(ms: number, { locale }: DateLocale = {}): string {
  return new Date(ms).toLocaleDateString(locale);
}

export function localDateTimeString(ms: number, { locale }: DateLocale = {}): string {
  return new Date(ms).toLocaleString(locale);
}

// Texts of a fixed form ("Fri 13 Mar", "13 Mar, 09:05") are put together here from the
// locale's names and the date's own numbers. A whole pattern from Intl is never used for them:
// its separators change between ICU versions (en-GB "Fri 13 Mar" became "Fri, 13 Mar" and back),
// and the web view, Node and Chromium each bring their own.

type Width = 'short' | 'long';

// Making a formatter costs far more than using one; screens ask for hundreds of texts at once.
const formatters = new Map<string, Intl.DateTimeFormat>();
function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ''}|${JSON.stringify(options)}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, f);
  }
  return f;
}

function partOf(ms: number, locale: string | undefined, options: Intl.DateTimeFormatOptions, type: Intl.DateTimeFormatPartTypes): string {
  return formatter(locale, options).formatToParts(new Date(ms)).find((p) => p.type === type)?.value ?? '';
}

// Names are read beside a day number, so languages with a separate stand-alone form get the one
// used in dates.
export const weekdayName = (ms: number, width: Width, locale?: string) =>
  partOf(ms, locale, { weekday: width, day: 'numeric', month: width }, 'weekday');
export const monthName = (ms: number, width: Width, locale?: string) => partOf(ms, locale, { day: 'numeric', month: width }, 'month');

function monthFirst(locale: string | undefined): boolean {
  const types = formatter(locale, { day: 'numeric', month: 'short' }).formatToParts(0).map((p) => p.type);
  return types.indexOf('month') < types.indexOf('day');
}

// "{day} {month}" in the locale's order ("13 Mar"; "Mar 13" in en-US), and the year after it.
export function dayMonthText(ms: number, month: Width, { locale, year = false }: DateLocale & { year?: boolean } = {}): string {
  const d = new Date(ms);
  const name = monthName(ms, month, locale);
  const dayMonth = monthFirst(locale) ? `${name} ${d.getDate()}` : `${d.getDate()} ${name}`;
  return year ? `${dayMonth} ${d.getFullYear()}` : dayMonth;
}

// "{long month} {year}": the month as it stands beside a year.
export function monthYearText(ms: number, { locale }: DateLocale = {}): string {
  return `${partOf(ms, locale, { month: 'long', year: 'numeric' }, 'month')} ${new Date(ms).getFullYear()}`;
}

// "{weekday} {day} {month}", the day and month in the locale's order.
export function weekdayDateText(ms: number, weekday: Width, month: Width, options: DateLocale & { year?: boolean } = {}): string {
  return `${weekdayName(ms, weekday, options.locale)} ${dayMonthText(ms, month, options)}`;
}

// "{day} {short month}, {hh:mm}": a note's time in folder lists and documents.
export function dayMonthTimeText(ms: number, locale: DateLocale = {}): string {
  return `${dayMonthText(ms, 'short', locale)}, ${localHourMinute(ms)}`;
}

// The locale's hour (12- or 24-hour as it likes) and two-digit minute: "9:05 am" style texts.
export function clockText(ms: number, { locale }: DateLocale = {}): string {
  const parts = formatter(locale, { hour: 'numeric', minute: '2-digit' }).formatToParts(new Date(ms));
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value;
  const period = part('dayPeriod');
  const clock = `${part('hour') ?? ''}:${two(new Date(ms).getMinutes())}`;
  return period ? `${clock} ${period}` : clock;
}

// en-GB, whatever the web view's language: the texts the Kelvo Engine reads.
const EN = 'en-GB';

// "Fri 13 Mar".
export const englishShortDate = (ms: number) => weekdayDateText(ms, 'short', 'short', { locale: EN });

// "13 Mar".
export const englishDayMonth = (ms: number) => dayMonthText(ms, 'short', { locale: EN });

// en-GB long date with weekday, hour and minute, and the time zone's name: the "now" sent
// with polish and organise requests ("Friday 13 March 2026, 09:05 (Europe/London)").
export function currentTimeText(ms: number): string {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone ?? 'UTC';
  return `${weekdayDateText(ms, 'long', 'long', { locale: EN, year: true })}, ${localHourMinute(ms)} (${zone})`;
}
