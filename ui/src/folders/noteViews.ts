// One view per note of every folder, with its date, its day and its application (its own, or
// the one of the dictation made at the same moment), newest first.
import { recordDate } from '../data/dates';
import type { Folder, FolderNote, HistoryRecord } from '../data/records';
import { dayKey } from './days';
import { fold } from './fold';

export interface NoteView {
  folderId: string;
  folderName: string;
  entry: FolderNote;
  at: number | null;
  day: string | null;
  // The application, own or inferred; empty when there is none.
  app: string;
  // Whether `app` came from the history rather than the note.
  inferred: boolean;
}

const OWN_NAME = /^kelvo[ -]?flow$/i;
const MAX_GAP_MS = 5000;

export function appAbsent(name: string | undefined | null): boolean {
  const n = (name ?? '').trim();
  return n === '' || n === 'Unknown' || OWN_NAME.test(n);
}

interface Stamp {
  at: number;
  app: string;
}

// History records that can lend their application: an id that is a 13-digit time, an app.
function historyStamps(history: readonly HistoryRecord[]): Stamp[] {
  return history
    .filter((r) => /^\d{13}$/.test(r.id) && !appAbsent(r.appName))
    .map((r) => ({ at: Number(r.id), app: r.appName.trim() }))
    .sort((a, b) => a.at - b.at);
}

function closestApp(stamps: readonly Stamp[], at: number): string {
  let best: Stamp | null = null;
  for (const s of stamps) {
    const gap = Math.abs(s.at - at);
    if (gap <= MAX_GAP_MS && (!best || gap < Math.abs(best.at - at))) best = s;
  }
  return best?.app ?? '';
}

export function buildNoteViews(folders: readonly Folder[], history: readonly HistoryRecord[], now: number): NoteView[] {
  const stamps = historyStamps(history);
  const views: NoteView[] = [];
  for (const folder of folders) {
    for (const entry of folder.entries) {
      const at = recordDate(entry, now);
      const own = appAbsent(entry.appName) ? '' : (entry.appName ?? '').trim();
      const lent = own || at === null ? '' : closestApp(stamps, at);
      views.push({ folderId: folder.id, folderName: folder.name, entry, at, day: at === null ? null : dayKey(at), app: own || lent, inferred: !own && lent !== '' });
    }
  }
  return views.sort((a, b) => (b.at ?? -Infinity) - (a.at ?? -Infinity));
}

const searchTexts = new WeakMap<FolderNote, string>();

// Polished and raw text, application and people, folded; computed once per note object.
export function noteSearchText(entry: FolderNote): string {
  let text = searchTexts.get(entry);
  if (text === undefined) {
    text = fold([entry.polishedText ?? '', entry.rawText ?? '', entry.appName ?? '', ...(entry.people ?? [])].join('\n'));
    searchTexts.set(entry, text);
  }
  return text;
}
