// Applications where the last paste found no text box; in memory only.
import { createStore, type Store } from '../state/store';

export interface MissedApp {
  name: string;
  at: number;
}

const MISSED_MAX = 5;
const MISSED_SHOWN_MS = 7 * 86_400_000;

export interface MissedAppsStore {
  missed: Store<MissedApp[]>;
  noteMissed(name: string): void;
  notePasted(name: string): void;
  clear(): void;
  shown(): MissedApp[];
}

export function createMissedAppsStore(now: () => number): MissedAppsStore {
  const missed = createStore<MissedApp[]>([]);
  return {
    missed,
    noteMissed: (name) => missed.set((list) => [{ name, at: now() }, ...list.filter((m) => m.name !== name)].slice(0, MISSED_MAX)),
    notePasted: (name) => {
      if (missed.get().some((m) => m.name === name)) missed.set((list) => list.filter((m) => m.name !== name));
    },
    clear: () => missed.set([]),
    shown: () => missed.get().filter((m) => now() - m.at <= MISSED_SHOWN_MS),
  };
}
