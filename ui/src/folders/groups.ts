// The folder page's groups (pinned, one per day, done), its summary line and the note times.
import { dayLabel, hourMinute, shortDate } from './days';
import type { NoteView } from './noteViews';

export type GroupKind = 'pinned' | 'day' | 'done';

export interface NoteGroup {
  kind: GroupKind;
  // The day of a day group; null for undated notes and for the other groups.
  day: string | null;
  title: string;
  notes: NoteView[];
}

// In Saved Messages nothing is a task: no Done group, completed notes stay in their day.
export function groupNotes(shown: readonly NoteView[], saved: boolean, today: string, locale?: string): NoteGroup[] {
  const pinned: NoteView[] = [];
  const done: NoteView[] = [];
  const byDay = new Map<string | null, NoteView[]>();
  for (const v of shown) {
    if (!saved && v.entry.completed) done.push(v);
    else if (v.entry.pinned) pinned.push(v);
    else byDay.set(v.day, [...(byDay.get(v.day) ?? []), v]);
  }
  const days = [...byDay.keys()].sort((a, b) => (a === null ? 1 : b === null ? -1 : b.localeCompare(a)));
  const groups: NoteGroup[] = [];
  if (pinned.length) groups.push({ kind: 'pinned', day: null, title: `Pinned · ${pinned.length}`, notes: pinned });
  for (const day of days) {
    const notes = byDay.get(day) ?? [];
    groups.push({ kind: 'day', day, title: `${day === null ? 'No date' : dayLabel(day, today, locale)} · ${notes.length}`, notes });
  }
  if (done.length) groups.push({ kind: 'done', day: null, title: `Done · ${done.length}`, notes: done });
  return groups;
}

export const noteCount = (n: number) => `${n} ${n === 1 ? 'note' : 'notes'}`;

export function summaryText(all: readonly NoteView[], shown: readonly NoteView[], saved: boolean, filtering: boolean): string {
  if (filtering || saved) return noteCount(shown.length);
  const open = all.filter((v) => !v.entry.completed).length;
  if (open === 0) return 'Every task here is done. Nice work!';
  return `${open} to do · ${all.length - open} done`;
}

// The time on a note row: minutes or hours ago today; the hour in a day group; the date in
// the Pinned and Done groups.
export function rowTime(view: NoteView, kind: GroupKind, now: number, today: string, locale?: string): string {
  if (view.at === null || view.day === null) return view.entry.timestamp ?? '';
  if (view.day === today) {
    const minutes = Math.max(0, Math.floor((now - view.at) / 60_000));
    return minutes < 60 ? `${minutes} min ago` : `${Math.floor(minutes / 60)} hr ago`;
  }
  return kind === 'day' ? hourMinute(view.at) : shortDate(view.day, today, locale);
}
