// The stored sync state of one account space: the server's cursor, what was last exchanged
// for each sync id, and whether the server is full.
import { isBool, isRecord, isString } from '../data/storage';

export interface KnownEntry {
  kind: 'folder' | 'note';
  rev: number;
  // Empty when this machine has changes the server has not taken.
  hash: string;
  // Notes: the folder's lower-case sync id and the field fingerprints as last exchanged.
  folder?: string;
  f?: string;
}

export interface SyncState {
  cursor: string | null;
  known: Record<string, KnownEntry>;
  full: boolean;
}

export const emptySyncState = (): SyncState => ({ cursor: null, known: {}, full: false });

function checkKnown(v: unknown): KnownEntry | undefined {
  if (!isRecord(v) || (v.kind !== 'folder' && v.kind !== 'note')) return undefined;
  if (typeof v.rev !== 'number' || !Number.isFinite(v.rev) || !isString(v.hash)) return undefined;
  const entry: KnownEntry = { kind: v.kind, rev: v.rev, hash: v.hash };
  if (isString(v.folder)) entry.folder = v.folder;
  if (isString(v.f)) entry.f = v.f;
  return entry;
}

// Entries that do not fit are dropped one by one: they are sent again as new.
export function checkSyncState(v: unknown): SyncState | undefined {
  if (!isRecord(v)) return undefined;
  const known: Record<string, KnownEntry> = {};
  if (isRecord(v.known)) {
    for (const [id, entry] of Object.entries(v.known)) {
      const checked = checkKnown(entry);
      if (checked) known[id.toLowerCase()] = checked;
    }
  }
  return { cursor: isString(v.cursor) ? v.cursor : null, known, full: isBool(v.full) ? v.full : false };
}
