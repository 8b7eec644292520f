// Counting words in dictated texts.

// A word is a run of non-blank characters.
export function wordCount(text: string): number {
  let count = 0;
  for (const part of text.split(/\s+/u)) if (part) count += 1;
  return count;
}

// Letters (with their combining marks), digits and apostrophes, of any script. The typographic
// apostrophe reads as the plain one: a rewrite that only curls "don't" changed no word.
const TOKEN = /[\p{L}\p{M}\p{N}'\u2019]+/gu;

// The lower-cased tokens of a text, with repeats, in order.
export function tokens(text: string): string[] {
  const found = text.normalize('NFC').toLowerCase().match(TOKEN) ?? [];
  return found.map((t) => t.replace(/\u2019/gu, "'"));
}
