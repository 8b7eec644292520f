// What the Drafts screen shows: the list's order and search, each row's texts, the relative
// time of the last change (from an injected now), and the word count.
import type { Draft } from '../data/records';
import { wordCount } from '../stats/words';
import { clockText, dayMonthText } from '../data/dates';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

function startOfDay(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

// Calendar days, not 24-hour steps: the day before may be 23 or 25 hours long.
function startOfDayBefore(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1).getTime();
}

export function relativeTime(iso: string, now: number, locale?: string): string {
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return '';
  const ago = now - at;
  if (ago < MINUTE) return 'Just now';
  if (ago < HOUR) return `${Math.floor(ago / MINUTE)} min ago`;
  if (at >= startOfDay(now)) return clockText(at, { locale });
  if (at >= startOfDayBefore(now)) return 'Yesterday';
  const sameYear = new Date(at).getFullYear() === new Date(now).getFullYear();
  return dayMonthText(at, 'short', { locale, year: !sameYear });
}

// A word is a run of non-blank characters.
export function wordCountText(text: string): string {
  const n = wordCount(text);
  return n === 1 ? '1 word' : `${n} words`;
}

export function draftTitle(draft: Pick<Draft, 'title'>): string {
  return draft.title.trim() || 'Untitled';
}

export function draftPreview(draft: Pick<Draft, 'text'>): string {
  const line = draft.text.split(/\r\n|\n|\r/u).find((l) => l.trim() !== '');
  return line ? line.trim() : 'Empty draft';
}

const updatedMs = (d: Draft) => {
  const ms = Date.parse(d.updatedAt);
  return Number.isNaN(ms) ? -Infinity : ms;
};

// Newest change first; the search looks in the title and the text, without regard to case.
export function draftsView(drafts: readonly Draft[], query: string): Draft[] {
  const q = query.trim().toLowerCase();
  const shown = q ? drafts.filter((d) => d.title.toLowerCase().includes(q) || d.text.toLowerCase().includes(q)) : drafts;
  return [...shown].sort((a, b) => updatedMs(b) - updatedMs(a));
}

export function emptyDraftsText(searching: boolean): string {
  return searching ? 'No drafts match your search' : 'No drafts yet';
}
