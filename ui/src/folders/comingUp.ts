// Reminders: the notes coming up, the bell's state and the label of a note's date.
import type { Folder, FolderNote, NoteWhen } from '../data/records';
import { daysBetween, weekdayDate } from './days';

export interface Upcoming {
  folderId: string;
  folderName: string;
  entry: FolderNote & { when: NoteWhen };
}

export function whenPast(when: NoteWhen, today: string): boolean {
  return when.date < today;
}

export function bellOn(entry: FolderNote, today: string): boolean {
  return Boolean(entry.when && !entry.remindOff && !whenPast(entry.when, today));
}

// Open notes dated today or later, by date, then time; a day without a time after the timed ones.
export function upcoming(folders: readonly Folder[], today: string): Upcoming[] {
  const list: Upcoming[] = [];
  for (const f of folders) {
    for (const entry of f.entries) {
      if (entry.when && !entry.completed && !whenPast(entry.when, today)) {
        list.push({ folderId: f.id, folderName: f.name, entry: entry as Upcoming['entry'] });
      }
    }
  }
  const timeKey = (w: NoteWhen) => w.time || '99:99';
  return list.sort((a, b) => a.entry.when.date.localeCompare(b.entry.when.date) || timeKey(a.entry.when).localeCompare(timeKey(b.entry.when)));
}

export function whenLabel(when: NoteWhen, today: string, locale?: string): string {
  const diff = daysBetween(today, when.date);
  let label: string;
  if (diff === 0) label = 'Today';
  else if (diff === 1) label = 'Tomorrow';
  else label = weekdayDate(when.date, locale, 'short', 'short', when.date.slice(0, 4) !== today.slice(0, 4));
  return when.time ? `${label}, ${when.time}` : label;
}

// Whether the card asks to allow notifications: the permission is neither granted nor unknown
// and some upcoming note has its bell on.
export function asksPermission(permission: string | null, list: readonly Upcoming[], today: string): boolean {
  if (permission === null || permission === 'allowed' || permission === 'unknown') return false;
  return list.some((u) => bellOn(u.entry, today));
}
