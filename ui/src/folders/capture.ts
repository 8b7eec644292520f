// A note spoken into the open folder: what the folder held at the start, and the notice once
// processing ends.
import type { Folder } from '../data/records';

export interface Capture {
  folderId: string;
  folderName: string;
  before: ReadonlySet<string>;
  // Notes that appeared while the capture ran (to tell "removed meanwhile" from "nothing").
  seen: Set<string>;
  cancelled: boolean;
}

export interface FolderNotice {
  headline: string;
  detail: string;
  tone: 'done' | 'error';
  entryId: string | null;
}

export const NOTICE_FOLD_MS = 6000;
export const NOTICE_GONE_MS = 6200;

export function startCapture(folder: Folder): Capture {
  return { folderId: folder.id, folderName: folder.name, before: new Set(folder.entries.map((e) => e.id)), seen: new Set(), cancelled: false };
}

function newIds(capture: Capture, folders: readonly Folder[]): string[] {
  const folder = folders.find((f) => f.id === capture.folderId);
  return (folder?.entries ?? []).filter((e) => !capture.before.has(e.id)).map((e) => e.id);
}

// Called on every change of the folders while the capture runs.
export function noteSeen(capture: Capture, folders: readonly Folder[]): void {
  for (const id of newIds(capture, folders)) capture.seen.add(id);
}

// The first six words, cut to 40 characters with "…" when longer.
export function shortText(text: string): string {
  const six = text.trim().split(/\s+/).slice(0, 6).join(' ');
  return six.length > 40 ? `${six.slice(0, 40)}…` : six;
}

export function captureNotice(capture: Capture, folders: readonly Folder[]): FolderNotice | null {
  if (capture.cancelled) return null;
  noteSeen(capture, folders);
  const folder = folders.find((f) => f.id === capture.folderId);
  const name = folder?.name ?? capture.folderName;
  const added = newIds(capture, folders);
  if (added.length > 0 && folder) {
    const entry = folder.entries.find((e) => e.id === added[0]);
    return { headline: name, detail: `Added · “${shortText(entry?.polishedText || entry?.rawText || '')}”`, tone: 'done', entryId: added[0] };
  }
  if (capture.seen.size > 0) return { headline: 'Removed', detail: `Taken out of ${name}`, tone: 'done', entryId: null };
  return { headline: 'Nothing heard', detail: "Didn't catch any words. Please try again.", tone: 'error', entryId: null };
}
