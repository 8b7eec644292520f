// The folder list's two tabs: every note (Past notes) and the folder cards.
import type { Folder, FolderNote } from '../data/records';
import { isSavedMessages } from '../text';
import { hourMinute } from './days';
import { noteCount } from './groups';
import { dayMonthTimeText } from '../data/dates';

export interface ListedNote {
  folderId: string;
  folderName: string;
  entry: FolderNote;
}

// The first run of 10 or more digits in the id: the time it was made.
export function idTime(id: string): number {
  const m = /\d{10,}/.exec(id);
  return m ? Number(m[0]) : 0;
}

export function pastNotes(folders: readonly Folder[], query: string): ListedNote[] {
  const q = query.trim().toLowerCase();
  const notes = folders.flatMap((f) => f.entries.map((entry) => ({ folderId: f.id, folderName: f.name, entry })));
  const kept = q
    ? notes.filter(({ entry, folderName }) =>
        [entry.polishedText, entry.rawText, entry.subject, folderName].some((t) => (t ?? '').toLowerCase().includes(q)),
      )
    : notes;
  return kept.sort((a, b) => idTime(b.entry.id) - idTime(a.entry.id));
}

export function searchFolders(folders: readonly Folder[], query: string): Folder[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...folders];
  return folders.filter((f) => f.name.toLowerCase().includes(q) || f.description.toLowerCase().includes(q));
}

export interface FolderCount {
  text: string;
  allDone: boolean;
}

export function folderCount(folder: Folder): FolderCount {
  const n = folder.entries.length;
  if (isSavedMessages(folder)) return { text: noteCount(n), allDone: false };
  if (n === 0) return { text: 'No notes yet', allDone: false };
  const open = folder.entries.filter((e) => !e.completed).length;
  return open === 0 ? { text: 'All done', allDone: true } : { text: `${open} to do`, allDone: false };
}

// "Today 09:05", else the day and short month with the time in the locale's order; the
// stored time of an undated note.
export function listTime(at: number | null, stored: string, now: number, locale?: string): string {
  if (at === null) return stored;
  const d = new Date(at);
  const n = new Date(now);
  if (d.getFullYear() === n.getFullYear() && d.getMonth() === n.getMonth() && d.getDate() === n.getDate()) return `Today ${hourMinute(at)}`;
  return dayMonthTimeText(at, { locale });
}
