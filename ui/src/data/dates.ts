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

export function dayAndShortMonth(ms: number, { locale }: DateLocale = {}): string {
  return new Date(ms).toLocaleDateString(locale, { day: 'numeric', month: 'short' });
}

// en-GB long date with weekday, hour and minute, and the time zone's name: the "now" sent
// with polish and organise requests.
export function currentTimeText(ms: number): string {
  const d = new Date(ms);
  const parts = new Intl.DateTimeFormat('en-GB', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }).formatToParts(d);
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  const date = `${part('weekday')} ${part('day')} ${part('month')} ${part('year')}`;
  const time = d.toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit' });
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone ?? 'UTC';
  return `${date}, ${time} (${zone})`;
}
