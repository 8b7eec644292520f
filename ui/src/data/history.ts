// Dictation history, newest first, at most 1000 records.
import type { Store } from '../state/store';
import { persistedStore, scoped, type StoreEnv } from './env';
import { KEYS } from './keys';
import { checkHistoryRecord, type HistoryRecord } from './records';
import { arrayOf } from './storage';

export const HISTORY_MAX = 1000;

export interface HistoryStore {
  history: Store<HistoryRecord[]>;
  add(record: HistoryRecord): void;
  update(id: string, patch: Partial<HistoryRecord>): void;
  remove(id: string): void;
  clear(): void;
  // The latest record that has `createdAt`: what Home shows as the last dictation.
  latest(): HistoryRecord | null;
}

export function createHistoryStore(env: StoreEnv): HistoryStore {
  const history = persistedStore(env, scoped(env, KEYS.history), arrayOf(checkHistoryRecord, HISTORY_MAX), () => [], {
    large: true,
  });
  return {
    history,
    add: (record) => history.set((list) => [record, ...list.filter((r) => r.id !== record.id)].slice(0, HISTORY_MAX)),
    update: (id, patch) => history.set((list) => list.map((r) => (r.id === id ? { ...r, ...patch } : r))),
    remove: (id) => history.set((list) => list.filter((r) => r.id !== id)),
    clear: () => history.set([]),
    latest: () => history.get().find((r) => typeof r.createdAt === 'string' && r.createdAt !== '') ?? null,
  };
}
