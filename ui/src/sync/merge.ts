// A note changed on both sides: merged field by field, or, when both changed its text, the
// server's version plus a conflict copy holding this machine's text.
import { localHourMinute } from '../data/dates';
import type { Folder } from '../data/records';
import { isString } from '../data/storage';
import { noteData, noteDataHash, type NoteData } from './changes';
import { NOTE_FIELDS } from './hash';
import { findNote, placeReceivedNote, receivedNote, type Received } from './received';
import type { KnownEntry } from './syncState';

export interface MergeContext {
  now: number;
  uuid: () => string;
  // Five random base-36 characters for a conflict copy's id.
  suffix: () => string;
  // "Mac" or "computer".
  machine: string;
}

export interface Merged {
  folders: Folder[];
  known: KnownEntry;
  copied: boolean;
}

// The server's note as this machine would send it back once stored here: hashes of the same
// form as those of local notes, so a note just received never reads as changed here.
export function asStoredHere(server: Received, now: number): NoteData {
  const data = server.data ?? {};
  const folderId = isString(data.folder_id) ? data.folder_id : '';
  return noteData(receivedNote(data, server.id, undefined, now), folderId, now);
}

export function knownFromServer(server: Received, now: number): KnownEntry {
  const data = asStoredHere(server, now);
  const { hash, f } = noteDataHash(data);
  return { kind: 'note', rev: server.rev, hash, f, folder: data.folder_id };
}

// `known` is what was last exchanged (fingerprints and folder); `server` a live note record.
export function mergeNote(folders: Folder[], server: Received, known: KnownEntry | undefined, ctx: MergeContext): Merged {
  const serverData = server.data ?? {};
  const found = findNote(folders, server.id);
  if (!found || !found.folder.syncId) {
    return { folders: placeReceivedNote(folders, serverData, server.id, ctx.now), known: knownFromServer(server, ctx.now), copied: false };
  }
  const local = noteData(found.note, found.folder.syncId, ctx.now) as unknown as Record<string, unknown>;
  const stored = known?.f ? known.f.split(',') : null;
  const mine = noteDataHash(local as never).f.split(',');
  const theirs = noteDataHash(asStoredHere(server, ctx.now)).f.split(',');
  const changed = (i: number) => stored === null || stored[i] !== mine[i];
  const textIndex = NOTE_FIELDS.indexOf('text');
  // Both sides changed the text: the other side's edit counts only when its text moved too,
  // so a tick elsewhere never turns this machine's edit into a copy.
  const theirsChanged = stored === null || stored[textIndex] !== theirs[textIndex];

  if (changed(textIndex) && theirsChanged && serverData.text !== local.text) {
    const copy = {
      ...found.note,
      id: `entry-${ctx.now}-${ctx.suffix()}`,
      syncId: ctx.uuid(),
      polishedText: String(local.text),
      rawText: found.note.rawText,
      appName: `Edited on this ${ctx.machine} at ${localHourMinute(ctx.now)}`,
      createdAt: found.note.createdAt || new Date(ctx.now).toISOString(),
      editedAt: new Date(ctx.now).toISOString(),
    };
    return { folders: placeReceivedNote(folders, serverData, server.id, ctx.now, copy), known: knownFromServer(server, ctx.now), copied: true };
  }

  const merged: Record<string, unknown> = { ...serverData };
  NOTE_FIELDS.forEach((field, i) => {
    if (changed(i)) merged[field] = local[field];
  });
  const storedFolder = known?.folder;
  merged.folder_id = storedFolder && local.folder_id === storedFolder ? serverData.folder_id : local.folder_id;
  return { folders: placeReceivedNote(folders, merged, server.id, ctx.now), known: knownFromServer(server, ctx.now), copied: false };
}
