// Texts that name the dictation key or a system setting. On macOS each reads exactly as the
// product's macOS wording; on Linux the same sentence names the key the user really holds and
// the desktop's equivalent. Both wordings sit side by side here so they are read together.
import { createStore } from '../state/store';

export interface PlatformFacts {
  os: 'linux' | 'macos';
  dictationKey: string;
}

export const MACOS_FACTS: PlatformFacts = { os: 'macos', dictationKey: 'fn' };

const MAX_KEY_LABEL = 40;

// The answer of `platform_info`, checked; anything unexpected keeps the macOS wording.
export function platformFactsFrom(answer: unknown): PlatformFacts {
  if (typeof answer !== 'object' || answer === null) return MACOS_FACTS;
  const { os, dictation_key: key } = answer as Record<string, unknown>;
  if (os !== 'linux' && os !== 'macos') return MACOS_FACTS;
  const label = typeof key === 'string' ? key.trim().slice(0, MAX_KEY_LABEL) : '';
  if (os === 'macos') return { os, dictationKey: label || 'fn' };
  return { os, dictationKey: label || 'Right Ctrl' };
}

// Markdown characters in a key label would change the document's emphasis.
function markdownSafe(label: string): string {
  return label.replace(/[*_`[\]\\]/g, '');
}

interface Wording<A extends unknown[]> {
  macos: (...args: A) => string;
  linux: (key: string, ...args: A) => string;
}

function wording<A extends unknown[]>(w: Wording<A>): Wording<A> {
  return w;
}

export const WORDING = {
  // The last line of a folder document without notes.
  emptyFolderDocument: wording<[folderName: string]>({
    macos: (name) => `_No notes in this folder yet. Hold **Fn** and say: "Please add this into ${name} folder..."_`,
    linux: (key, name) =>
      `_No notes in this folder yet. Hold **${markdownSafe(key)}** and say: "Please add this into ${name} folder..."_`,
  }),
};

export type WordingId = keyof typeof WORDING;

export function say<I extends WordingId>(
  id: I,
  facts: PlatformFacts,
  ...args: Parameters<(typeof WORDING)[I]['macos']>
): string {
  const w = WORDING[id] as Wording<typeof args>;
  return facts.os === 'linux' ? w.linux(facts.dictationKey, ...args) : w.macos(...args);
}

// Steps that only exist on macOS (System Settings panes, the fn-key fix) are hidden elsewhere.
export function showsMacOnlySteps(facts: PlatformFacts): boolean {
  return facts.os === 'macos';
}

// Read once at start (`platform_info`); until then the macOS wording stands.
export const platformStore = createStore<PlatformFacts>(MACOS_FACTS);
