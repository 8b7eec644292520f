// Records from the server: their checks, and a received note put into the local folder list.
import { localHourMinute } from '../data/dates';
import type { Folder, FolderNote } from '../data/records';
import { isRecord, isString } from '../data/storage';
import { folderBySyncId, lower } from './changes';

export interface Received {
  kind: 'folder' | 'note';
  id: string;
  rev: number;
  deleted: boolean;
  reason?: string;
  data: Record<string, unknown> | null;
}

// A downloaded record, or undefined when it does not fit.
export function checkReceived(v: unknown): Received | undefined {
  if (!isRecord(v) || (v.kind !== 'folder' && v.kind !== 'note') || !isString(v.id) || v.id === '') return undefined;
  if (typeof v.rev !== 'number' || !Number.isFinite(v.rev)) return undefined;
  const deleted = v.deleted === true;
  if (!deleted && !isRecord(v.data)) return undefined;
  const out: Received = { kind: v.kind, id: lower(v.id), rev: v.rev, deleted, data: deleted ? null : (v.data as Record<string, unknown>) };
  if (isString(v.reason)) out.reason = v.reason;
  return out;
}

const strings = (v: unknown) => (Array.isArray(v) ? v.filter(isString) : []);

function byNewest(a: FolderNote, b: FolderNote): number {
  const ms = (n: FolderNote) => {
    const t = Date.parse(n.createdAt);
    return Number.isNaN(t) ? 0 : t;
  };
  return ms(b) - ms(a);
}

// The local note with a sync id, and its folder.
export function findNote(folders: readonly Folder[], syncId: string): { folder: Folder; note: FolderNote } | undefined {
  const id = lower(syncId);
  for (const folder of folders) {
    const note = folder.entries.find((n) => n.syncId !== undefined && lower(n.syncId) === id);
    if (note) return { folder, note };
  }
  return undefined;
}

// The note a received record makes, keeping the local id, subject and priority.
export function receivedNote(data: Record<string, unknown>, syncId: string, local: FolderNote | undefined, now: number): FolderNote {
  const text = isString(data.text) ? data.text : '';
  const createdMs = isString(data.created_at) ? Date.parse(data.created_at) : NaN;
  const createdAt = Number.isNaN(createdMs) ? new Date(now).toISOString() : (data.created_at as string);
  const note: FolderNote = {
    id: local?.id ?? `sync-${syncId}`,
    timestamp: localHourMinute(Number.isNaN(createdMs) ? now : createdMs),
    createdAt,
    rawText: local && local.polishedText === text ? local.rawText : text,
    polishedText: text,
    subject: local?.subject ?? '',
    priority: local?.priority ?? 'Normal',
    completed: data.done === true,
    syncId,
  };
  // What never leaves this machine stays with the note.
  if (local?.appName !== undefined) note.appName = local.appName;
  if (local?.remindOff) note.remindOff = true;
  if (isString(data.edited_at)) note.editedAt = data.edited_at;
  if (data.pinned === true) note.pinned = true;
  if (isString(data.remind_at)) note.remindAt = data.remind_at;
  const tags = strings(data.tags);
  if (tags.length > 0) note.tags = tags;
  const people = strings(data.people);
  if (people.length > 0) note.people = people;
  const when = data.when;
  if (isRecord(when) && isString(when.date)) {
    note.when = { date: when.date, time: isString(when.time) ? when.time : '', text: isString(when.text) ? when.text : '' };
  }
  return note;
}

// Puts a received note into the folder its `folder_id` names: in place of its old self, or
// first and the folder re-sorted newest first. Without that folder here the list is unchanged.
// `after` (a note to insert right after it) serves conflict copies.
export function placeReceivedNote(folders: Folder[], data: Record<string, unknown>, syncId: string, now: number, after?: FolderNote): Folder[] {
  const target = isString(data.folder_id) ? folderBySyncId(folders, data.folder_id) : undefined;
  if (!target) return folders;
  const found = findNote(folders, syncId);
  const note = receivedNote(data, lower(syncId), found?.note, now);
  const inPlace = found?.folder.id === target.id;
  return folders.map((folder) => {
    if (folder.id === target.id) {
      if (inPlace) {
        return { ...folder, entries: folder.entries.flatMap((n) => (n === found.note ? (after ? [note, after] : [note]) : [n])) };
      }
      const sorted = [note, ...folder.entries].sort(byNewest);
      if (!after) return { ...folder, entries: sorted };
      return { ...folder, entries: sorted.flatMap((n) => (n === note ? [note, after] : [n])) };
    }
    if (found && folder.id === found.folder.id) return { ...folder, entries: folder.entries.filter((n) => n !== found.note) };
    return folder;
  });
}
