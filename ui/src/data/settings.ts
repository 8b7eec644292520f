// Global settings (not per account), each under its own key.
import type { Store } from '../state/store';
import { persistedStore, type StoreEnv } from './env';
import { KEYS } from './keys';
import { STYLES, type Style } from './records';
import { booleanFlags, isBool, readChoice, readText, removeKey, writeText } from './storage';
import { createStore } from '../state/store';

export type Hotkey = 'Fn' | 'Alt' | 'Control';
export interface WatchMute {
  input_monitoring: boolean;
  accessibility: boolean;
}

export const BAR_FOLDERS_MIN = 2;
export const BAR_FOLDERS_MAX = 6;

const clampBarFolders = (n: number) => Math.min(BAR_FOLDERS_MAX, Math.max(BAR_FOLDERS_MIN, Math.round(n)));

export interface SettingsStore {
  storeHistory: Store<boolean>;
  contextAwareness: Store<boolean>;
  sounds: Store<boolean>;
  launchAtLogin: Store<boolean>;
  showIdleBar: Store<boolean>;
  barFolders: Store<number>;
  barWatchMute: Store<WatchMute>;
  syncLive: Store<boolean>;
  syncExplained: Store<boolean>;
  hotkey: Store<Hotkey>;
  polishStyle: Store<Style>;
  folderAiAvailable: Store<boolean>;
  dismissedBanner: Store<boolean>;
}

function flag(env: StoreEnv, key: string, fallback: boolean): Store<boolean> {
  return persistedStore(env, key, (v) => (isBool(v) ? v : undefined), () => fallback);
}

// A plain-text key: the text itself is stored, not JSON.
function plainChoice<T extends string>(env: StoreEnv, key: string, allowed: readonly T[], fallback: T): Store<T> {
  const store = createStore<T>(readChoice(env.storage, key, allowed, fallback));
  store.subscribe(() => {
    const error = writeText(env.storage, key, store.get());
    if (error) env.log(`storage: ${key} not saved: ${error}`);
  });
  return store;
}

// A marker that is present ("1", or "true") or absent.
function marker(env: StoreEnv, key: string, present: string): Store<boolean> {
  const store = createStore<boolean>(readText(env.storage, key) === present);
  store.subscribe(() => (store.get() ? writeText(env.storage, key, present) : removeKey(env.storage, key)));
  return store;
}

export function createSettingsStore(env: StoreEnv): SettingsStore {
  const folderAiAvailable = createStore<boolean>(readText(env.storage, KEYS.folderAiAvailable) === 'true');
  folderAiAvailable.subscribe(() => writeText(env.storage, KEYS.folderAiAvailable, String(folderAiAvailable.get())));
  const barFolders = persistedStore(env, KEYS.barFolders, (v) => (typeof v === 'number' && Number.isFinite(v) ? clampBarFolders(v) : undefined), () => 3);
  return {
    storeHistory: flag(env, KEYS.storeHistory, true),
    contextAwareness: flag(env, KEYS.contextAwareness, true),
    sounds: flag(env, KEYS.sounds, true),
    launchAtLogin: flag(env, KEYS.launchAtLogin, false),
    showIdleBar: flag(env, KEYS.showIdleBar, false),
    barFolders: {
      ...barFolders,
      set: (next) => barFolders.set((current) => clampBarFolders(typeof next === 'function' ? next(current) : next)),
    },
    barWatchMute: persistedStore(env, KEYS.barWatchMute, booleanFlags<keyof WatchMute>({ input_monitoring: false, accessibility: false }), () => ({
      input_monitoring: false,
      accessibility: false,
    })),
    syncLive: flag(env, KEYS.syncLive, false),
    syncExplained: flag(env, KEYS.syncExplained, false),
    hotkey: plainChoice<Hotkey>(env, KEYS.hotkey, ['Fn', 'Alt', 'Control'], 'Fn'),
    polishStyle: plainChoice<Style>(env, KEYS.polishStyle, STYLES, 'professional'),
    folderAiAvailable,
    dismissedBanner: marker(env, KEYS.dismissedBanner, '1'),
  };
}
