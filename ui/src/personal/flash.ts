// A message shown for a few seconds after an import; a newer one replaces it and its time.
import type { Timers } from '../flow/timeLimits';
import { createStore, type Store } from '../state/store';

export const FLASH_MS = 3500;

export interface Flash {
  message: Store<string | null>;
  show(text: string): void;
  stop(): void;
}

export function createFlash(timers: Timers, ms = FLASH_MS): Flash {
  const message = createStore<string | null>(null);
  let handle: unknown = null;
  const clear = () => {
    if (handle !== null) timers.clearTimeout(handle);
    handle = null;
  };
  return {
    message,
    show(text) {
      clear();
      message.set(text);
      handle = timers.setTimeout(() => {
        handle = null;
        message.set(null);
      }, ms);
    },
    stop: clear,
  };
}
