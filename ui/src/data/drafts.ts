// Drafts: longer texts the user writes and dictates into.
import { createStore, type Store } from '../state/store';
import { persistedStore, scoped, type StoreEnv } from './env';
import { KEYS } from './keys';
import { checkDraft, type Draft } from './records';
import { arrayOf } from './storage';

export interface DraftsStore {
  notes: Store<Draft[]>;
  openNoteId: Store<string | null>;
  createNote(): string;
  updateNote(id: string, patch: Partial<Pick<Draft, 'title' | 'text'>>): void;
  deleteNote(id: string): void;
  appendToNote(id: string, text: string): void;
}

export function createDraftsStore(env: StoreEnv): DraftsStore {
  const notes = persistedStore(env, scoped(env, KEYS.drafts), arrayOf(checkDraft), () => [], { large: true });
  const openNoteId = createStore<string | null>(null);
  const stamp = () => new Date(env.now()).toISOString();
  const patchNote = (id: string, change: (d: Draft) => Partial<Draft>) =>
    notes.set((list) => list.map((d) => (d.id === id ? { ...d, ...change(d), updatedAt: stamp() } : d)));
  return {
    notes,
    openNoteId,
    createNote() {
      let id = `note-${env.now()}`;
      while (notes.get().some((d) => d.id === id)) id = `${id}-1`;
      notes.set((list) => [{ id, title: '', text: '', updatedAt: stamp() }, ...list]);
      return id;
    },
    updateNote: (id, patch) => patchNote(id, () => patch),
    deleteNote(id) {
      notes.set((list) => list.filter((d) => d.id !== id));
      if (openNoteId.get() === id) openNoteId.set(null);
    },
    appendToNote: (id, text) =>
      patchNote(id, (d) => ({ text: d.text.trim() === '' ? text : `${d.text.replace(/\s+$/u, '')}\n\n${text}` })),
  };
}
