// Shared pieces of the text rules: whole-word matching over letters and digits of every script.

// Not preceded / not followed by a letter, digit or underscore.
export const WORD_START = '(?<![\\p{L}\\p{N}_])';
export const WORD_END = '(?![\\p{L}\\p{N}_])';

export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

// A case-insensitive, Unicode-aware pattern for `text` as a whole word (or phrase).
export function wholeWord(text: string, flags = 'giu'): RegExp {
  return new RegExp(`${WORD_START}${escapeRegExp(text)}${WORD_END}`, flags);
}

// Replaces every whole-word occurrence; the replacement is taken literally ($ has no meaning).
export function replaceWholeWord(text: string, word: string, replacement: string): string {
  return text.replace(wholeWord(word), () => replacement);
}

export function containsWholeWord(text: string, word: string): boolean {
  return wholeWord(word, 'iu').test(text);
}

export function isBlank(text: string | null | undefined): boolean {
  return !text || text.trim() === '';
}
