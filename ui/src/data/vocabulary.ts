// Vocabulary (words, and "{from} → {to}" replacements) and quick phrases.
import type { Store } from '../state/store';
import type { Phrase } from '../text';
import { persistedStore, scoped, type StoreEnv } from './env';
import { KEYS } from './keys';
import { checkPhrase, type QuickPhrase } from './records';
import { arrayOf, isString } from './storage';

const ARROW = ' → ';
const VOCABULARY_SEND_MAX = 50;
const VOCABULARY_WORD_MAX = 40;

export interface VocabularyStore {
  vocabulary: Store<string[]>;
  snippets: Store<QuickPhrase[]>;
  addVocabularyEntry(word: string, replacement?: string): void;
  removeVocabularyEntry(entry: string): void;
  importVocabulary(lines: readonly string[]): number;
  addSnippet(trigger: string, expansion: string): string | null;
  updateSnippet(id: string, trigger: string, expansion: string): void;
  removeSnippet(id: string): void;
  importSnippets(pairs: ReadonlyArray<{ trigger: string; expansion: string }>): number;
  // Quick phrases, then every replacement of the vocabulary.
  effectivePhrases(): Array<Phrase & { id: string }>;
  // The vocabulary entries that are plain words.
  vocabularyWords(): string[];
  // The list sent with polish requests.
  polishVocabulary(): string[];
}

// "a -> b", "a → b", "a => b" or "a, b" as a replacement; null for anything else.
export function replacementOf(line: string): [string, string] | null {
  const arrow = /^(.+?)\s*(?:->|→|=>)\s*(.+)$/u.exec(line);
  const comma = arrow ?? /^(.+?),\s*(.+)$/u.exec(line);
  if (!comma) return null;
  const from = comma[1].trim();
  const to = comma[2].trim();
  return from && to ? [from, to] : null;
}

export function createVocabularyStore(env: StoreEnv): VocabularyStore {
  // Imports can make both lists long: they are read with the large values' limit.
  const vocabulary = persistedStore(env, scoped(env, KEYS.vocabulary), arrayOf((v) => (isString(v) ? v : undefined)), () => ['Kelvo Flow'], {
    large: true,
  });
  const snippets = persistedStore(env, scoped(env, KEYS.snippets), arrayOf(checkPhrase), () => [], { large: true });

  const addEntries = (entries: string[]): number => {
    const known = new Set(vocabulary.get());
    const fresh: string[] = [];
    for (const entry of entries) {
      if (!entry || known.has(entry)) continue;
      known.add(entry);
      fresh.push(entry);
    }
    if (fresh.length) vocabulary.set((list) => [...list, ...fresh]);
    return fresh.length;
  };

  return {
    vocabulary,
    snippets,
    addVocabularyEntry(word, replacement) {
      const w = word.trim();
      const r = (replacement ?? '').trim();
      if (!w) return;
      addEntries([r ? `${w}${ARROW}${r}` : w]);
    },
    removeVocabularyEntry: (entry) => vocabulary.set((list) => list.filter((e) => e !== entry)),
    importVocabulary(lines) {
      const entries = lines
        .map((line) => line.trim())
        .filter((line) => line !== '')
        .map((line) => {
          const pair = replacementOf(line);
          return pair ? `${pair[0]}${ARROW}${pair[1]}` : line;
        });
      return addEntries(entries);
    },
    addSnippet(trigger, expansion) {
      const t = trigger.trim();
      const e = expansion.trim();
      if (!t || !e) return null;
      let id = String(env.now());
      while (snippets.get().some((s) => s.id === id)) id = `${id}-0`;
      snippets.set((list) => [...list, { id, trigger: t, expansion: e }]);
      return id;
    },
    updateSnippet(id, trigger, expansion) {
      const t = trigger.trim();
      const e = expansion.trim();
      if (!t || !e) return;
      snippets.set((list) => list.map((s) => (s.id === id ? { ...s, trigger: t, expansion: e } : s)));
    },
    removeSnippet: (id) => snippets.set((list) => list.filter((s) => s.id !== id)),
    importSnippets(pairs) {
      const known = new Set(snippets.get().map((s) => s.trigger.toLowerCase()));
      const ms = env.now();
      const fresh: QuickPhrase[] = [];
      pairs.forEach((pair, index) => {
        const trigger = pair.trigger.trim();
        const expansion = pair.expansion.trim();
        if (!trigger || !expansion || known.has(trigger.toLowerCase())) return;
        known.add(trigger.toLowerCase());
        fresh.push({ id: `${ms}-${index}`, trigger, expansion });
      });
      if (fresh.length) snippets.set((list) => [...list, ...fresh]);
      return fresh.length;
    },
    effectivePhrases() {
      const phrases = snippets.get().map((s) => ({ id: s.id, trigger: s.trigger, expansion: s.expansion }));
      vocabulary.get().forEach((entry, index) => {
        const at = entry.indexOf('→');
        if (at < 0) return;
        phrases.push({ id: `dictionary-${index}`, trigger: entry.slice(0, at).trim(), expansion: entry.slice(at + 1).trim() });
      });
      return phrases;
    },
    vocabularyWords: () => vocabulary.get().filter((e) => !e.includes('→')),
    polishVocabulary() {
      const seen = new Set<string>();
      const out: string[] = [];
      for (const entry of vocabulary.get()) {
        if (entry.includes('→')) continue;
        const word = [...entry.trim()].slice(0, VOCABULARY_WORD_MAX).join('');
        if (!word || seen.has(word.toLowerCase())) continue;
        seen.add(word.toLowerCase());
        out.push(word);
        if (out.length >= VOCABULARY_SEND_MAX) break;
      }
      return out;
    },
  };
}
