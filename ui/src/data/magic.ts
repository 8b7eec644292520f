// Stored AI Magic results (one per scope) and the results moved to history.
import type { Store } from '../state/store';
import { persistedStore, scoped, type StoreEnv } from './env';
import { KEYS } from './keys';
import { checkMagicResult, type MagicResult } from './records';
import { arrayOf, isRecord } from './storage';

export interface MagicStore {
  results: Store<Record<string, MagicResult>>;
  history: Store<MagicResult[]>;
  textFor(scope: string): string | null;
  setResult(result: MagicResult): void;
  // A deleted folder takes its result and its history with it.
  removeScope(scope: string): void;
}

function checkResults(value: unknown): Record<string, MagicResult> | undefined {
  if (!isRecord(value)) return undefined;
  const out: Record<string, MagicResult> = {};
  for (const [scope, result] of Object.entries(value)) {
    const checked = checkMagicResult(result);
    if (checked) out[scope] = checked;
  }
  return out;
}

export function createMagicStore(env: StoreEnv): MagicStore {
  const results = persistedStore<Record<string, MagicResult>>(env, scoped(env, KEYS.magicResults), checkResults, () => ({}), { large: true });
  const history: Store<MagicResult[]> = persistedStore(env, scoped(env, KEYS.magicHistory), arrayOf(checkMagicResult), () => [], {
    large: true,
    // Storage full: keep the newest 80 % and try again (the cut is itself a change that writes).
    onWriteError(error, value) {
      env.log(`AI Magic history not saved (${value.length}): ${error}`);
      if (value.length > 0) history.set(value.slice(0, Math.floor(value.length * 0.8)));
    },
  });
  return {
    results,
    history,
    textFor: (scope) => results.get()[scope]?.text || null,
    setResult: (result) => results.set((map) => ({ ...map, [result.scope]: result })),
    removeScope(scope) {
      if (scope in results.get()) {
        results.set((map) => {
          const next = { ...map };
          delete next[scope];
          return next;
        });
      }
      if (history.get().some((r) => r.scope === scope)) history.set((list) => list.filter((r) => r.scope !== scope));
    },
  };
}
