// Which notes an AI Magic run takes, and what it sends for them.
import type { NoteView } from '../folders/noteViews';
import { englishShortDate, localHourMinute } from '../data/dates';

export type MagicPeriod = 'today' | 'week' | 'all' | 'shown';

export const MAGIC_NOTES_MAX = 300;
const WEEK_MS = 604_800_000;

export const PERIOD_LABELS: Record<MagicPeriod, string> = { today: 'Today', week: '7 days', all: 'All', shown: 'These notes' };

export const noteCountText = (n: number) => `${n} ${n === 1 ? 'note' : 'notes'}`;

function localMidnight(now: number): number {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

const newestFirst = (a: NoteView, b: NoteView) => (b.at ?? -Infinity) - (a.at ?? -Infinity);

// Newest first, the first 300, then oldest first: the order the Kelvo Engine reads them in.
function cut(list: NoteView[]): NoteView[] {
  return [...list].sort(newestFirst).slice(0, MAGIC_NOTES_MAX).reverse();
}

// The notes of a scope ("*": every folder) for a period; undated notes only count for "all".
export function periodNotes(views: readonly NoteView[], scope: string, period: Exclude<MagicPeriod, 'shown'>, now: number): NoteView[] {
  const start = period === 'today' ? localMidnight(now) : period === 'week' ? now - WEEK_MS : null;
  const inScope = views.filter((v) => scope === '*' || v.folderId === scope);
  return cut(inScope.filter((v) => start === null || (v.at !== null && v.at >= start)));
}

// The notes a folder's filter shows, matched against the current notes by folder and id.
export function shownNotes(views: readonly NoteView[], shown: readonly { folderId: string; entry: { id: string } }[]): NoteView[] {
  const wanted = new Set(shown.map((s) => `${s.folderId}\u0000${s.entry.id}`));
  return cut(views.filter((v) => wanted.has(`${v.folderId}\u0000${v.entry.id}`)));
}

export function selectNotes(
  views: readonly NoteView[],
  scope: string,
  period: MagicPeriod,
  now: number,
  shown: readonly NoteView[] | null,
): NoteView[] {
  return period === 'shown' ? shownNotes(views, shown ?? []) : periodNotes(views, scope, period, now);
}

// "Mon 14 Dec 09:05", or the stored timestamp for a note without a date.
export function noteTime(view: NoteView): string {
  if (view.at === null) return view.entry.timestamp;
  return `${englishShortDate(view.at)} ${localHourMinute(view.at)}`;
}

export const noteText = (view: NoteView) => view.entry.polishedText || view.entry.rawText;

export interface OrganiseNote {
  ref: number;
  folder: string;
  time: string;
  app: string;
  text: string;
  done: boolean;
}

export function organiseNotes(selected: readonly NoteView[]): OrganiseNote[] {
  return selected.map((v, i) => ({ ref: i + 1, folder: v.folderName, time: noteTime(v), app: v.app, text: noteText(v), done: v.entry.completed }));
}

export function whereText(folderName: string | null): string {
  return folderName === null ? 'all folders' : `the "${folderName}" folder`;
}

// How the request names the notes it sends.
export function scopeDescription(folderName: string | null, period: MagicPeriod, count: number, filter: string | null): string {
  const where = whereText(folderName);
  switch (period) {
    case 'shown':
      return `The ${count} notes the person filtered in ${where}${filter ? `: ${filter}` : ''}`;
    case 'today':
      return `Today's notes in ${where}`;
    case 'week':
      return `Notes from the last 7 days in ${where}`;
    case 'all':
      return `All notes in ${where}`;
  }
}
