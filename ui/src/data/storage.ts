// The one way stored values are read and written. Every read is checked: a value that is
// missing, too large, not JSON or of the wrong shape reads as its default, so a damaged
// store never stops the page from starting.

// The part of the web view's storage the page uses (localStorage and sessionStorage fit).
export interface KeyValueStorage {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface StorageParameters {
  // Lists of notes and history can be large; everything else is small.
  large_value_max_chars: number;
  small_value_max_chars: number;
}

export function storageParameters(): StorageParameters {
  return { large_value_max_chars: 8_000_000, small_value_max_chars: 100_000 };
}

function rawText(storage: KeyValueStorage, key: string, maxChars: number): string | null {
  let text: string | null;
  try {
    text = storage.getItem(key);
  } catch {
    return null;
  }
  if (text === null || text.length > maxChars) return null;
  return text;
}

// `check` turns the parsed value into the typed one, or undefined when it does not fit.
export function readJson<T>(
  storage: KeyValueStorage,
  key: string,
  check: (value: unknown) => T | undefined,
  fallback: () => T,
  maxChars = storageParameters().small_value_max_chars,
): T {
  const text = rawText(storage, key, maxChars);
  if (text === null) return fallback();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return fallback();
  }
  const checked = check(parsed);
  return checked === undefined ? fallback() : checked;
}

// Plain-text keys: the stored text when it is one of `allowed`, else the default.
export function readChoice<T extends string>(storage: KeyValueStorage, key: string, allowed: readonly T[], fallback: T): T {
  const text = rawText(storage, key, 200);
  return text !== null && (allowed as readonly string[]).includes(text) ? (text as T) : fallback;
}

export function readText(storage: KeyValueStorage, key: string, maxChars = 200): string | null {
  return rawText(storage, key, maxChars);
}

// Null on success, else the reason (storage full, storage refused).
export function writeText(storage: KeyValueStorage, key: string, text: string): string | null {
  try {
    storage.setItem(key, text);
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

export function writeJson(storage: KeyValueStorage, key: string, value: unknown): string | null {
  return writeText(storage, key, JSON.stringify(value));
}

export function removeKey(storage: KeyValueStorage, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // A storage that refuses removal keeps the old value; nothing else to do.
  }
}

export function storedKeys(storage: KeyValueStorage): string[] {
  const keys: string[] = [];
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null) keys.push(key);
    }
  } catch {
    // An unreadable storage lists nothing.
  }
  return keys;
}

// Shape helpers for the checks.
export const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
export const isString = (v: unknown): v is string => typeof v === 'string';
export const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
export const optional = (v: unknown, check: (x: unknown) => boolean) => v === undefined || check(v);

// An array whose items that do not fit are dropped (one bad record does not cost the rest).
export function arrayOf<T>(check: (item: unknown) => T | undefined, max = Infinity) {
  return (value: unknown): T[] | undefined => {
    if (!Array.isArray(value)) return undefined;
    const out: T[] = [];
    for (const item of value) {
      const checked = check(item);
      if (checked !== undefined) out.push(checked);
      if (out.length >= max) break;
    }
    return out;
  };
}

// An object whose members are all booleans; missing members take the defaults.
export function booleanFlags<K extends string>(defaults: Record<K, boolean>) {
  return (value: unknown): Record<K, boolean> | undefined => {
    if (!isRecord(value)) return undefined;
    const out = { ...defaults };
    for (const key of Object.keys(defaults) as K[]) if (isBool(value[key])) out[key] = value[key] as boolean;
    return out;
  };
}
