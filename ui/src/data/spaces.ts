// Account spaces: each signed-in account keeps its own copy of the scoped keys. Also the
// first-run marker and the choice offered to an account on a machine with signed-out notes.
import { KEYS, SCOPED_KEYS, scopedKey, spaceChoiceKey } from './keys';
import { readJson, readText, removeKey, storedKeys, writeText, type KeyValueStorage } from './storage';
import { isRecord } from './storage';

export const APP_VERSION = '1.3.7';
export const EARLIER_VERSION = '0.1.0';

export interface Space {
  spaceId: string;
  spaceEmail: string;
}

export const SIGNED_OUT: Space = { spaceId: '', spaceEmail: '' };

// From the core's account status; anything but a signed-in account with a user id is signed out.
export function spaceFromStatus(status: unknown): Space {
  if (!isRecord(status) || status.signed_in !== true) return SIGNED_OUT;
  const userId = typeof status.user_id === 'string' ? status.user_id.trim() : '';
  if (!userId) return SIGNED_OUT;
  return { spaceId: `acct:${userId}`, spaceEmail: typeof status.email === 'string' ? status.email.trim() : '' };
}

const UPDATE_SIGNS = [KEYS.history, KEYS.folders, KEYS.polishStyle, KEYS.profile, KEYS.spaceChoice];

// Marks the first start of this version; an update from a version without the marker skips
// the welcome setup. Returns the line for the log.
export function markFirstRun(storage: KeyValueStorage): string | null {
  if (readText(storage, KEYS.whatsNewSeen) !== null) return null;
  const keys = storedKeys(storage);
  const updating = keys.some((key) => UPDATE_SIGNS.some((sign) => key === sign || key.startsWith(`${sign}@`)));
  if (updating) {
    writeText(storage, KEYS.whatsNewSeen, EARLIER_VERSION);
    if (readText(storage, KEYS.welcomeDone) === null) writeText(storage, KEYS.welcomeDone, '1');
    return `install: update from an earlier version to ${APP_VERSION}`;
  }
  writeText(storage, KEYS.whatsNewSeen, APP_VERSION);
  return `install: new install of ${APP_VERSION}`;
}

const nonEmptyArray = (storage: KeyValueStorage, key: string) =>
  readJson(storage, key, (v) => (Array.isArray(v) ? v.length > 0 : undefined), () => false, 8_000_000);

function hasSignedOutNotes(storage: KeyValueStorage): boolean {
  if ([KEYS.history, KEYS.snippets, KEYS.drafts, KEYS.transforms].some((key) => nonEmptyArray(storage, key))) return true;
  return readJson(
    storage,
    KEYS.folders,
    (v) => (Array.isArray(v) ? v.some((f) => isRecord(f) && Array.isArray(f.entries) && f.entries.length > 0) : undefined),
    () => false,
    8_000_000,
  );
}

// The first sign-in on a machine that has notes from the signed-out state asks what to do with them.
export function needsNotesChoice(storage: KeyValueStorage, spaceId: string): boolean {
  if (!spaceId || readText(storage, spaceChoiceKey(spaceId)) !== null) return false;
  const keys = new Set(storedKeys(storage));
  const scopedInUse = SCOPED_KEYS.some((key) => key !== KEYS.accountMe && keys.has(scopedKey(key, spaceId)));
  return !scopedInUse && hasSignedOutNotes(storage);
}

// "Bring them in": the signed-out values move to the account.
export function bringNotesIn(storage: KeyValueStorage, spaceId: string): void {
  for (const key of SCOPED_KEYS) {
    if (key === KEYS.accountMe) continue;
    const text = readText(storage, key, Infinity);
    if (text === null) continue;
    if (writeText(storage, scopedKey(key, spaceId), text) === null) removeKey(storage, key);
  }
  writeText(storage, spaceChoiceKey(spaceId), 'brought');
}

// "Start fresh": the signed-out notes stay for the signed-out state.
export function startFresh(storage: KeyValueStorage, spaceId: string): void {
  writeText(storage, spaceChoiceKey(spaceId), 'fresh');
}

// Deleting the account removes everything stored for its space.
export function removeSpace(storage: KeyValueStorage, spaceId: string): void {
  if (!spaceId) return;
  for (const key of SCOPED_KEYS) removeKey(storage, scopedKey(key, spaceId));
}
