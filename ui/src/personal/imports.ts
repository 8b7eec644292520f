// Importing a vocabulary or quick phrases file: read the bytes, decode, hand the lines or
// pairs to the store, and say what happened in one short message.
import { storageParameters } from '../data/storage';
import { decodeImportBytes, splitLines } from './decodeText';
import { parsePhraseFile, type PhrasePair } from './phraseLines';

// What the file chooser gives (a File), reduced to what is read.
export interface ImportFile {
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

// Both lists are kept under keys that read back only up to this many characters: a bigger
// file could never be kept, so it is not read at all.
export const IMPORT_MAX_BYTES = storageParameters().small_value_max_chars;

export const UNREADABLE = "Couldn't read that file";

export type ReadResult = { ok: true; text: string } | { ok: false; error: string };

export async function readImportFile(file: ImportFile): Promise<ReadResult> {
  if (!Number.isFinite(file.size) || file.size > IMPORT_MAX_BYTES) return { ok: false, error: `too large (${file.size} bytes)` };
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    return { ok: false, error: String(error) };
  }
  const text = decodeImportBytes(bytes);
  if (text === null) return { ok: false, error: 'not text in the encoding its byte-order mark names' };
  // A NUL never occurs in a text file: this is a binary file, or UTF-16 without its mark.
  if (text.includes('\u0000')) return { ok: false, error: 'binary content' };
  return { ok: true, text };
}

export function vocabularyLines(text: string): string[] {
  return splitLines(text)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

export function vocabularyImportMessage(lines: number, added: number): string {
  if (lines === 0) return 'That file is empty';
  if (added === 0) return 'Every word in that file is already saved';
  return added === 1 ? 'Imported 1 word' : `Imported ${added} words`;
}

export function phraseImportMessage(pairs: number, added: number): string {
  if (pairs === 0) return 'No phrases found in that file. Use one per line: trigger, text or trigger -> text';
  if (added === 0) return 'Every phrase in that file is already saved';
  return added === 1 ? 'Imported 1 phrase' : `Imported ${added} phrases`;
}

export interface ImportDeps {
  log(message: string): void;
  // False once the account space was rebuilt while the file was read: the lists it was
  // chosen for are gone, and writing to them would bring back an old account's key.
  current(): boolean;
}

// Each returns the message to flash, or null when the import was dropped; an unreadable file
// changes nothing.
export async function importVocabularyFile(
  file: ImportFile,
  importVocabulary: (lines: readonly string[]) => number,
  deps: ImportDeps,
): Promise<string | null> {
  const read = await readImportFile(file);
  if (!deps.current()) {
    deps.log('vocabulary import: dropped, the account changed while the file was read');
    return null;
  }
  if (!read.ok) {
    deps.log(`vocabulary import: file not read: ${read.error}`);
    return UNREADABLE;
  }
  const lines = vocabularyLines(read.text);
  const added = lines.length ? importVocabulary(lines) : 0;
  return vocabularyImportMessage(lines.length, added);
}

export async function importPhrasesFile(
  file: ImportFile,
  importSnippets: (pairs: readonly PhrasePair[]) => number,
  deps: ImportDeps,
): Promise<string | null> {
  const read = await readImportFile(file);
  if (!deps.current()) {
    deps.log('quick phrases import: dropped, the account changed while the file was read');
    return null;
  }
  if (!read.ok) {
    deps.log(`quick phrases import: file not read: ${read.error}`);
    return UNREADABLE;
  }
  const pairs = parsePhraseFile(read.text);
  const added = pairs.length ? importSnippets(pairs) : 0;
  return phraseImportMessage(pairs.length, added);
}
