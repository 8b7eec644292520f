// What the Vocabulary and Quick Phrases lists show: the search, then the chosen order.
import { sortedList, type SortOrder } from '../controls/sortOrder';
import type { QuickPhrase } from '../data/records';

const ARROW = '→';

const matches = (text: string, query: string) => text.toLowerCase().includes(query.trim().toLowerCase());

export interface VocabularyRow {
  entry: string;
  word: string;
  replacement: string | null;
}

// A stored entry is a word, or "{word} → {replacement}".
export function vocabularyRow(entry: string): VocabularyRow {
  const at = entry.indexOf(ARROW);
  if (at < 0) return { entry, word: entry, replacement: null };
  return { entry, word: entry.slice(0, at).trim(), replacement: entry.slice(at + ARROW.length).trim() };
}

export function vocabularyView(entries: readonly string[], query: string, order: SortOrder): VocabularyRow[] {
  const shown = query.trim() ? entries.filter((e) => matches(e, query)) : entries;
  return sortedList(shown, order, (e) => e).map(vocabularyRow);
}

// The banner's chips: the first plain words, in the order they were added.
export function bannerWords(entries: readonly string[], count = 5): string[] {
  return entries.filter((e) => !e.includes(ARROW)).slice(0, count);
}

export function phrasesView(phrases: readonly QuickPhrase[], query: string, order: SortOrder): QuickPhrase[] {
  const q = query.trim();
  const shown = q ? phrases.filter((p) => matches(p.trigger, q) || matches(p.expansion, q)) : phrases;
  return sortedList(shown, order, (p) => p.trigger);
}

// A phrase's text on one row: white space collapsed, cut with an ellipsis.
export function shortened(text: string, max = 80): string {
  const flat = text.replace(/\s+/gu, ' ').trim();
  const chars = [...flat];
  return chars.length > max ? `${chars.slice(0, max - 1).join('').trimEnd()}…` : flat;
}

export function emptyListText(kind: 'words' | 'phrases', searching: boolean): string {
  if (kind === 'words') return searching ? 'No words match your search' : 'Words you add will appear here';
  return searching ? 'No phrases match your search' : 'Phrases you add will appear here';
}
