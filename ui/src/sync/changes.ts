// What this machine sends: the data of a folder and a note, the ids given before a push, and
// the list of changes computed from the folder list against what was last exchanged.
import type { Folder, FolderNote } from '../data/records';
import { contentHash, fieldFingerprints } from './hash';
import type { KnownEntry, SyncState } from './syncState';

export const PUSH_MAX = 200;
const NAME_MAX = 40;
const ORDER_MAX = 10_000;
const TEXT_MAX = 8000;
const TAGS_MAX = 10;
const PEOPLE_MAX = 5;

export interface FolderData {
  name: string;
  pinned: boolean;
  order: number;
  sync: boolean;
}

export interface NoteData {
  folder_id: string;
  text: string;
  created_at: string;
  edited_at: string;
  done: boolean;
  pinned: boolean;
  tags: string[];
  people: string[];
  when: { date: string; time?: string; text?: string } | null;
  remind_at: string | null;
}

export interface Change {
  kind: 'folder' | 'note';
  id: string;
  base_rev: number | null;
  data?: FolderData | NoteData;
  deleted?: true;
}

// A change with what the push answer needs: its hash, fingerprints and the local folder it counts for.
export interface OutgoingChange {
  change: Change;
  hash: string;
  unsync: boolean;
  localFolderId: string | null;
}

export const lower = (id: string) => id.toLowerCase();
const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join('');

export function noteText(note: FolderNote): string {
  return note.polishedText || note.rawText || '';
}

export function folderData(folder: Folder, index: number): FolderData {
  return { name: firstChars(folder.name, NAME_MAX), pinned: folder.pinned === true, order: Math.min(index, ORDER_MAX), sync: true };
}

function isoOf(text: string | undefined): string | null {
  if (!text) return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : new Date(ms).toISOString();
}

export function noteData(note: FolderNote, folderSyncId: string, now: number): NoteData {
  const digits = /\d{13}/.exec(note.id);
  const created = isoOf(note.createdAt) ?? (digits ? new Date(Number(digits[0])).toISOString() : new Date(now).toISOString());
  return {
    folder_id: lower(folderSyncId),
    text: firstChars(noteText(note), TEXT_MAX),
    created_at: created,
    edited_at: isoOf(note.editedAt) ?? created,
    done: note.completed === true,
    pinned: note.pinned === true,
    tags: (note.tags ?? []).slice(0, TAGS_MAX),
    people: (note.people ?? []).slice(0, PEOPLE_MAX),
    when: note.when ?? null,
    remind_at: note.remindAt ?? null,
  };
}

export function noteDataHash(data: NoteData): { hash: string; f: string } {
  return { hash: contentHash(data), f: fieldFingerprints(data as unknown as Record<string, unknown>) };
}

// Every syncing folder without a sync id, and every note of one without, gets a new one.
// Returns the same list when nothing needed an id.
export function giveIds(folders: Folder[], uuid: () => string): Folder[] {
  let changed = false;
  const next = folders.map((folder) => {
    if (!folder.sync) return folder;
    const lacking = !folder.syncId || folder.entries.some((n) => !n.syncId);
    if (!lacking) return folder;
    changed = true;
    return {
      ...folder,
      syncId: folder.syncId || uuid(),
      entries: folder.entries.map((n) => (n.syncId ? n : { ...n, syncId: uuid() })),
    };
  });
  return changed ? next : folders;
}

// The local folder holding a sync id, in either case.
export function folderBySyncId(folders: readonly Folder[], syncId: string): Folder | undefined {
  const id = lower(syncId);
  return folders.find((f) => f.syncId !== undefined && lower(f.syncId) === id);
}

// Whether this machine changed a note since it was last exchanged.
export function changedHere(known: KnownEntry | undefined, hash: string): boolean {
  return !known || known.hash === '' || known.hash !== hash;
}

// The changes to send, folders first, at most `max`.
export function computeChanges(folders: readonly Folder[], state: SyncState, now: number, max = PUSH_MAX): OutgoingChange[] {
  const folderOut: OutgoingChange[] = [];
  const noteOut: OutgoingChange[] = [];
  const seen = new Set<string>();
  // Folders whose notes leave with them: switched off here (unsynced now or before).
  const leaving = new Set<string>();
  const syncingHere = new Map<string, string>();

  folders.forEach((folder, index) => {
    if (!folder.syncId) return;
    const fid = lower(folder.syncId);
    const known = state.known[fid];
    if (!folder.sync) {
      leaving.add(fid);
      if (known) {
        seen.add(fid);
        const data = { ...folderData(folder, index), sync: false };
        folderOut.push({ change: { kind: 'folder', id: fid, base_rev: known.rev, data }, hash: contentHash(data), unsync: true, localFolderId: folder.id });
      }
      return;
    }
    seen.add(fid);
    syncingHere.set(fid, folder.id);
    const data = folderData(folder, index);
    const hash = contentHash(data);
    if (!known || known.hash !== hash) {
      folderOut.push({ change: { kind: 'folder', id: fid, base_rev: known?.rev ?? null, data }, hash, unsync: false, localFolderId: folder.id });
    }
    for (const note of folder.entries) {
      if (!note.syncId || noteText(note).trim() === '') continue;
      const nid = lower(note.syncId);
      seen.add(nid);
      const noteKnown = state.known[nid];
      const nd = noteData(note, fid, now);
      const { hash: nh } = noteDataHash(nd);
      if (!noteKnown || noteKnown.hash !== nh || noteKnown.folder !== fid) {
        noteOut.push({ change: { kind: 'note', id: nid, base_rev: noteKnown?.rev ?? null, data: nd }, hash: nh, unsync: false, localFolderId: folder.id });
      }
    }
  });

  for (const [id, known] of Object.entries(state.known)) {
    if (seen.has(id)) continue;
    const deletion: Change = { kind: known.kind, id, base_rev: known.rev, deleted: true };
    if (known.kind === 'folder') {
      folderOut.push({ change: deletion, hash: '', unsync: false, localFolderId: null });
      continue;
    }
    // A note of a folder that was unsynced, is off, or is gone leaves with its folder.
    const folderId = known.folder ?? '';
    if (leaving.has(folderId) || !syncingHere.has(folderId)) continue;
    noteOut.push({ change: deletion, hash: '', unsync: false, localFolderId: syncingHere.get(folderId) ?? null });
  }
  return [...folderOut, ...noteOut].slice(0, max);
}

// Waiting changes per local folder id; a syncing folder without a sync id counts itself and its notes.
export function pendingCounts(folders: readonly Folder[], state: SyncState, now: number): Record<string, number> {
  const counts: Record<string, number> = {};
  const add = (id: string, n: number) => {
    counts[id] = (counts[id] ?? 0) + n;
  };
  for (const out of computeChanges(folders, state, now, Infinity)) if (out.localFolderId) add(out.localFolderId, 1);
  for (const folder of folders) {
    if (folder.sync && !folder.syncId) add(folder.id, 1 + folder.entries.filter((n) => noteText(n).trim() !== '').length);
  }
  return counts;
}
