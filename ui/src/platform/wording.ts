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
  // The key named in bold where a text says what to hold (Home's banner).
  dictationKeyName: wording<[]>({
    macos: () => 'fn',
    linux: (key) => key,
  }),
  // The setup card's step for the key's permission.
  setupKeyStep: wording<[]>({
    macos: () => 'Allow Fn key in other apps',
    linux: (key) => `Allow ${key} in other apps`,
  }),
  // The dictation flow's status line and Voice Bar notices.
  idleStatus: wording<[]>({
    macos: () => 'Hold fn to dictate • Tap fn for hands-free • Hold fn + ctrl for a folder note',
    linux: (key) => `Hold ${key} to dictate • Tap ${key} for hands-free • Hold ${key} with the other Ctrl for a folder note`,
  }),
  listeningLatched: wording<[]>({
    macos: () => 'Listening • Press fn or ✓ to finish',
    linux: (key) => `Listening • Press ${key} or ✓ to finish`,
  }),
  listeningWindowLatched: wording<[]>({
    macos: () => 'Listening • Click ✓ or press fn to finish',
    linux: (key) => `Listening • Click ✓ or press ${key} to finish`,
  }),
  listeningShortcutLatched: wording<[]>({
    macos: () => 'Listening • Press ⌥ Space again to finish',
    linux: () => 'Listening • Press Alt+Space again to finish',
  }),
  noSpeechStatus: wording<[]>({
    macos: () => 'No speech heard. Hold fn and speak, or tap fn for hands-free.',
    linux: (key) => `No speech heard. Hold ${key} and speak, or tap ${key} for hands-free.`,
  }),
  tooShortDetail: wording<[]>({
    macos: () => 'Too short. Hold fn and speak, or tap once for hands-free.',
    linux: (key) => `Too short. Hold ${key} and speak, or tap once for hands-free.`,
  }),
  micBlockedStatus: wording<[]>({
    macos: () => '⚠️ Microphone blocked: allow Kelvo Flow in System Settings → Privacy & Security → Microphone, then reopen Kelvo Flow',
    linux: () => "⚠️ Microphone blocked: allow Kelvo Flow to use the microphone in your desktop's sound settings, then reopen Kelvo Flow",
  }),
  micBlockedDetail: wording<[]>({
    macos: () => 'Allow Kelvo Flow in System Settings → Privacy & Security → Microphone',
    linux: () => "Allow Kelvo Flow to use the microphone in your desktop's sound settings",
  }),
  pasteBlockedStatus: wording<[]>({
    macos: () => "⚠️ Couldn't paste: allow Kelvo Flow in System Settings → Privacy & Security → Accessibility. Your text is copied, press ⌘V.",
    linux: () => "⚠️ Couldn't paste: this desktop session doesn't let Kelvo Flow type into other apps. Your text is copied, press Ctrl+V.",
  }),
  copiedHeadline: wording<[]>({
    macos: () => 'Copied · press ⌘V',
    linux: () => 'Copied · press Ctrl+V',
  }),
  keyOffHeadline: wording<[]>({
    macos: () => 'The fn key is switched off',
    linux: (key) => `The ${key} key is switched off`,
  }),
  keyOffDetail: wording<[]>({
    macos: () => "macOS took away Input Monitoring, so fn won't work in other apps.",
    linux: (key) => `The desktop stopped passing keys to Kelvo Flow, so ${key} won't work in other apps.`,
  }),
  pasteOffDetail: wording<[]>({
    macos: () => 'macOS took away Accessibility, so your words are only copied.',
    linux: () => 'The desktop stopped letting Kelvo Flow paste, so your words are only copied.',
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
