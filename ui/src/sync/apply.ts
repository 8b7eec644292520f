// Answers from the server applied to the folder list and the sync state: pulled pages and
// push answers. Pure: each takes the current list and state and gives the next ones.
import { localDateString } from '../data/dates';
import { SAVED_MESSAGES_ID } from '../data/folders';
import type { Folder } from '../data/records';
import { isRecord, isString } from '../data/storage';
import { changedHere, folderBySyncId, folderData, lower, noteData, noteDataHash, type OutgoingChange } from './changes';
import { contentHash } from './hash';
import { knownFromServer, mergeNote, type MergeContext } from './merge';
import { checkReceived, findNote, placeReceivedNote, type Received } from './received';
import type { KnownEntry, SyncState } from './syncState';

export interface Applied {
  folders: Folder[];
  state: SyncState;
  // Live folders among the applied changes (a full pull without any switches sync off).
  liveFolders: number;
  conflictCopies: number;
}

export interface ApplyContext extends MergeContext {
  locale?: string;
}

const NAME_MAX = 40;

export function folderSlug(name: string): string {
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return slug || 'folder';
}

function withoutNotesOf(known: Record<string, KnownEntry>, folderId: string): Record<string, KnownEntry> {
  const out: Record<string, KnownEntry> = {};
  for (const [id, entry] of Object.entries(known)) if (id !== folderId && entry.folder !== folderId) out[id] = entry;
  return out;
}

function folderHashAt(folders: Folder[], folder: Folder): string {
  return contentHash(folderData(folder, folders.indexOf(folder)));
}

function applyFolder(folders: Folder[], known: Record<string, KnownEntry>, c: Received, ctx: ApplyContext): { folders: Folder[]; known: Record<string, KnownEntry> } {
  const local = folderBySyncId(folders, c.id);
  if (c.deleted) {
    const nextKnown = withoutNotesOf(known, c.id);
    if (!local) return { folders, known: nextKnown };
    if (c.reason === 'unsynced') return { folders: folders.map((f) => (f === local ? { ...f, sync: false } : f)), known: nextKnown };
    if (local.id === SAVED_MESSAGES_ID) return { folders: folders.map((f) => (f === local ? { ...f, sync: false, entries: [] } : f)), known: nextKnown };
    return { folders: folders.filter((f) => f !== local), known: nextKnown };
  }
  const data = c.data ?? {};
  const name = isString(data.name) && data.name !== '' ? Array.from(data.name).slice(0, NAME_MAX).join('') : 'Notes';
  const pinned = data.pinned === true;
  let next = folders;
  let target = local;
  let unsent = false;
  if (target) {
    const entry = known[c.id];
    // Switched off here with the "unsync" change not yet taken: that is an unsent change too.
    unsent = entry !== undefined && (entry.hash === '' || !target.sync || entry.hash !== folderHashAt(folders, target));
  } else {
    const adopt = folders.find((f) => !f.sync && f.name.toLowerCase() === name.toLowerCase());
    if (adopt) {
      target = { ...adopt, syncId: c.id, sync: true };
      next = folders.map((f) => (f === adopt ? target! : f));
    } else {
      const slug = folderSlug(name);
      const taken = folders.some((f) => f.id === `folder-${slug}`);
      target = {
        id: taken ? `folder-${slug}-${c.id.slice(0, 8)}` : `folder-${slug}`,
        name,
        description: `Voice-created AI Folder for ${name}`,
        createdAt: localDateString(ctx.now, { locale: ctx.locale }),
        entries: [],
        sync: true,
        syncId: c.id,
        ...(pinned ? { pinned: true } : {}),
      };
      next = [...folders, target];
    }
  }
  if (!unsent) {
    const before = target;
    const { pinned: _p, ...rest } = before;
    target = { ...rest, name: before.id === SAVED_MESSAGES_ID ? before.name : name, sync: true, ...(pinned ? { pinned: true } : {}) };
    next = next.map((f) => (f === before ? target! : f));
  }
  return { folders: next, known: { ...known, [c.id]: { kind: 'folder', rev: c.rev, hash: unsent ? '' : folderHashAt(next, target) } } };
}

function localNoteHash(folders: Folder[], syncId: string, now: number): string | null {
  const found = findNote(folders, syncId);
  if (!found || !found.folder.syncId) return null;
  return noteDataHash(noteData(found.note, found.folder.syncId, now)).hash;
}

function applyNote(folders: Folder[], known: Record<string, KnownEntry>, c: Received, ctx: ApplyContext): { folders: Folder[]; known: Record<string, KnownEntry>; copied: boolean } {
  const entry = known[c.id];
  const localHash = localNoteHash(folders, c.id, ctx.now);
  if (c.deleted) {
    const { [c.id]: _gone, ...rest } = known;
    if (localHash === null || c.reason === 'unsynced') return { folders, known: rest, copied: false };
    if (changedHere(entry, localHash)) return { folders, known: { ...known, [c.id]: { ...(entry ?? { kind: 'note' }), rev: c.rev, hash: '' } }, copied: false };
    return { folders: folders.map((f) => ({ ...f, entries: f.entries.filter((n) => !(n.syncId && lower(n.syncId) === c.id)) })), known: rest, copied: false };
  }
  const data = c.data ?? {};
  if (!isString(data.folder_id) || !folderBySyncId(folders, data.folder_id)) return { folders, known, copied: false };
  if (localHash !== null && changedHere(entry, localHash)) {
    const merged = mergeNote(folders, c, entry, ctx);
    return { folders: merged.folders, known: { ...known, [c.id]: merged.known }, copied: merged.copied };
  }
  return { folders: placeReceivedNote(folders, data, c.id, ctx.now), known: { ...known, [c.id]: knownFromServer(c, ctx.now) }, copied: false };
}

// One page of pulled changes, in order; records that do not fit are skipped.
export function applyPulled(folders: Folder[], state: SyncState, changes: unknown[], ctx: ApplyContext): Applied {
  let list = folders;
  let known = state.known;
  let liveFolders = 0;
  let conflictCopies = 0;
  for (const raw of changes) {
    const c = checkReceived(raw);
    if (!c) continue;
    const entry = known[c.id];
    if (entry && !(c.rev > entry.rev)) continue;
    if (c.kind === 'folder') {
      if (!c.deleted) liveFolders += 1;
      ({ folders: list, known } = applyFolder(list, known, c, ctx));
    } else {
      const out = applyNote(list, known, c, ctx);
      list = out.folders;
      known = out.known;
      if (out.copied) conflictCopies += 1;
    }
  }
  return { folders: list, state: { ...state, known }, liveFolders, conflictCopies };
}

const listOf = (answer: Record<string, unknown>, key: string) => (Array.isArray(answer[key]) ? (answer[key] as unknown[]).filter(isRecord) : []);

// A push answer against the changes that were sent.
export function applyPushAnswer(folders: Folder[], state: SyncState, sent: OutgoingChange[], answer: unknown, ctx: ApplyContext): Applied {
  const reply = isRecord(answer) ? answer : {};
  const byId = new Map(sent.map((s) => [s.change.id, s]));
  let list = folders;
  let known = { ...state.known };
  let conflictCopies = 0;

  const accepted = listOf(reply, 'accepted');
  for (const a of accepted) {
    const s = isString(a.id) ? byId.get(lower(a.id)) : undefined;
    if (!s || typeof a.rev !== 'number') continue;
    const id = s.change.id;
    if (s.change.deleted) delete known[id];
    else if (s.unsync) known = withoutNotesOf(known, id);
    else if (s.change.kind === 'folder') known[id] = { kind: 'folder', rev: a.rev, hash: s.hash };
    else {
      const data = s.change.data as { folder_id: string };
      known[id] = { kind: 'note', rev: a.rev, hash: s.hash, folder: data.folder_id, f: noteDataHash(s.change.data as never).f };
    }
  }

  const rejected = listOf(reply, 'rejected');
  let full = state.full;
  if (accepted.length > 0 && !rejected.some((r) => r.code === 'sync_full')) full = false;

  for (const conflict of listOf(reply, 'conflicts')) {
    const s = isString(conflict.id) ? byId.get(lower(conflict.id)) : undefined;
    if (!s) continue;
    const id = s.change.id;
    const server = checkReceived(conflict.server);
    const serverLive = server !== undefined && !server.deleted && server.id === id;
    if (s.change.kind === 'note' && serverLive && s.change.deleted) {
      const { [id]: _drop, ...rest } = known;
      const pulled = applyPulled(list, { ...state, known: rest }, [conflict.server], ctx);
      list = pulled.folders;
      known = { ...pulled.state.known };
    } else if (s.change.kind === 'note' && serverLive && s.change.data) {
      const merged = mergeNote(list, server, known[id], ctx);
      list = merged.folders;
      known[id] = merged.known;
      if (merged.copied) conflictCopies += 1;
    } else {
      const rev = server?.rev ?? known[id]?.rev ?? 0;
      known[id] = { ...(known[id] ?? { kind: s.change.kind }), rev, hash: '' };
    }
  }

  for (const r of rejected) {
    const s = isString(r.id) ? byId.get(lower(r.id)) : undefined;
    if (r.code === 'sync_full') full = true;
    if (r.code === 'folder_not_synced' && s?.change.kind === 'note' && s.change.data) {
      delete known[(s.change.data as { folder_id: string }).folder_id];
    }
  }
  return { folders: list, state: { ...state, known, full }, liveFolders: 0, conflictCopies };
}
