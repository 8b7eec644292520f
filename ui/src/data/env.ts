// What every store is given: the storage, the account space, the clock and the way to the core.
import type { Invoke } from '../bridge/commands';
import type { PlatformFacts } from '../platform/wording';
import { createStore, type Store } from '../state/store';
import { readJson, storageParameters, writeText, type KeyValueStorage } from './storage';
import { scopedKey } from './keys';

export interface StoreEnv {
  storage: KeyValueStorage;
  // "acct:{user id}" while signed in, else empty.
  spaceId: string;
  // The account's e-mail address, else empty; passed as `space` to the folder document commands.
  spaceEmail: string;
  now: () => number;
  invoke: Invoke;
  // Diagnostics through the core's log; never throws.
  log: (message: string) => void;
  platform: () => PlatformFacts;
  // The web view's locale unless a test fixes one.
  locale?: string;
}

export function scoped(env: StoreEnv, key: string): string {
  return scopedKey(key, env.spaceId);
}

// A store read once from its key and written back on every change.
export function persistedStore<T>(
  env: StoreEnv,
  key: string,
  check: (value: unknown) => T | undefined,
  fallback: () => T,
  options: { large?: boolean; onWriteError?: (error: string, value: T) => void } = {},
): Store<T> {
  const limits = storageParameters();
  const max = options.large ? limits.large_value_max_chars : limits.small_value_max_chars;
  const store = createStore<T>(readJson(env.storage, key, check, fallback, max));
  store.subscribe(() => {
    const value = store.get();
    // A value too long to be read back would read as the default at the next start, and the
    // next change would write that over the stored one: the stored value stays instead.
    const text = JSON.stringify(value);
    const error = text.length > max ? `too large (${text.length} characters, at most ${max})` : writeText(env.storage, key, text);
    if (error !== null) {
      if (options.onWriteError) options.onWriteError(error, value);
      else env.log(`storage: ${key} not saved: ${error}`);
    }
  });
  return store;
}

// Calls whose failure changes nothing for the user.
export function invokeQuietly(run: () => Promise<unknown>): Promise<void> {
  return run().then(
    () => undefined,
    () => undefined,
  );
}
