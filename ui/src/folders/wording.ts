// The Folders screen's texts that name the folder-note keys or Finder, on macOS exactly as the
// product words them, on Linux naming the real key and the file manager.
import type { PlatformFacts } from '../platform/wording';

// The two keys held for a folder note: fn + ctrl on macOS; on Linux the dictation key with
// the other Ctrl (or with Ctrl, when the dictation key is not a Ctrl).
export function folderNoteKeys(facts: PlatformFacts): [string, string] {
  if (facts.os !== 'linux') return ['fn', 'ctrl'];
  return [facts.dictationKey, /ctrl/i.test(facts.dictationKey) ? 'the other Ctrl' : 'Ctrl'];
}

export function newFolderHint(facts: PlatformFacts, name: string): string {
  const [a, b] = folderNoteKeys(facts);
  return `Then hold ${a} + ${b} and say “add to ${name.trim() || 'the folder name'}: …” to file a note in it.`;
}

export function openInFileManager(facts: PlatformFacts): string {
  return facts.os === 'linux' ? ' Open in the file manager' : ' Open in Finder';
}

export function deleteFolderDetail(facts: PlatformFacts): string {
  return facts.os === 'linux'
    ? 'Its notes and AI Magic result are removed from this computer, and its documents go to the Trash.'
    : 'Its notes and AI Magic result are removed from this Mac, and its documents in Finder go to the Bin.';
}

export function deleteAllDetail(facts: PlatformFacts): string {
  return facts.os === 'linux'
    ? "Every note in it is removed from this computer. This can't be undone."
    : "Every note in it is removed from this Mac. This can't be undone.";
}
