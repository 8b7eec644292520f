// The main application's state for one account space: every store, and the operations the
// screens call (the context object). Rebuilt from nothing when the space changes.
import type { AppContextRecord, PermissionReport, SystemStatus, UpdateState } from '../bridge/commands';
import { createDraftsStore, type DraftsStore } from '../data/drafts';
import { persistedStore, scoped, type StoreEnv } from '../data/env';
import { createFoldersStore, type FoldersStore } from '../data/folders';
import { createHistoryStore, type HistoryStore } from '../data/history';
import { KEYS } from '../data/keys';
import { createMagicStore, type MagicStore } from '../data/magic';
import { createMissedAppsStore, type MissedAppsStore } from '../data/missedApps';
import { checkProfile, type Profile } from '../data/records';
import { createSettingsStore, type SettingsStore } from '../data/settings';
import { createStylesStore, type StylesStore } from '../data/styles';
import { createVocabularyStore, type VocabularyStore } from '../data/vocabulary';
import { createStore, type Store } from './store';

// The main window's screens, in sidebar order, then Help; `settings` is the Settings dialog over them.
export type ScreenId =
  | 'dictation'
  | 'notetaker'
  | 'insights'
  | 'dictionary'
  | 'snippets'
  | 'style'
  | 'transforms'
  | 'scratchpad'
  | 'help'
  | 'settings';

export interface BarNotice {
  title: string;
  detail: string;
}

// Until the core names the application in front, dictation goes to this one.
export const DEFAULT_TARGET: AppContextRecord = { app_name: 'Slack', bundle_id: 'com.tinyspeck.slackmacgap', before_text: '' };

// What the core told the page at start and since.
export interface CoreFacts {
  target: AppContextRecord;
  permissions: PermissionReport | null;
  syncReady: boolean;
  updateState: UpdateState | null;
  macDetails: string;
  systemStatus: SystemStatus | null;
}

export interface MainState {
  env: StoreEnv;
  page: Store<ScreenId>;
  settingsSection: Store<string | null>;
  // How far the open section is scrolled; kept while Settings is set aside, so it comes back there.
  settingsScroll: Store<number>;
  core: Store<CoreFacts>;
  // The folder chosen on the Voice Bar for the note being spoken.
  chosenFolder: Store<string | null>;
  notice: Store<BarNotice | null>;
  profile: Store<Profile>;
  accountMe: Store<unknown>;
  history: HistoryStore;
  drafts: DraftsStore;
  vocabulary: VocabularyStore;
  styles: StylesStore;
  settings: SettingsStore;
  magic: MagicStore;
  folders: FoldersStore;
  missedApps: MissedAppsStore;
  openSettings(section: string): void;
  closeSettings(): void;
  // The screen the Settings dialog stands over (the current screen when it is closed).
  screenBehindSettings(): ScreenId;
  // A screen chosen in the sidebar: it replaces the legal page, and Settings set aside for
  // that page no longer comes back.
  chooseScreen(id: ScreenId): void;
  // Write to us, opened from a screen with its category and, optionally, a text to attach.
  feedback: Store<FeedbackRequest | null>;
  // The legal page shown in place of the current screen.
  legalPage: Store<LegalPage | null>;
  openFeedback(kind: string, attachment?: string | null): void;
  closeFeedback(): void;
  openLegal(page: string): void;
  closeLegal(): void;
  // Opens a web or mail address in the user's browser or mail program.
  openLink(url: string): Promise<void>;
  copyText(text: string): Promise<void>;
  shareText(text: string, rect: { x: number; y: number; width: number; height: number }): Promise<void>;
  clearHistory(): void;
  // Words the recogniser should expect: vocabulary words, then folder names.
  speechHints(): string[];
}

export interface FeedbackRequest {
  kind: string;
  attachment: string | null;
}

export type LegalPage = 'privacy' | 'terms';
const LEGAL_PAGES: readonly string[] = ['privacy', 'terms'];

export interface MainStateHooks {
  // Asks the sync engine to run after a delay (the sync engine lives elsewhere).
  requestSync?(delayMs: number): void;
  // The web clipboard, used when the core cannot copy.
  writeWebClipboard?(text: string): Promise<void>;
}

// Folders of earlier versions kept their AI summary in the folder (`aiSummary`); it becomes
// the folder's AI Magic result when it has none, and leaves the folder.
export function migrateFolderSummaries(folders: FoldersStore, magic: MagicStore, now: number): void {
  const legacy = folders.smartFolders.get().filter((f) => 'aiSummary' in f);
  if (legacy.length === 0) return;
  for (const folder of legacy) {
    const text = (folder as { aiSummary?: unknown }).aiSummary;
    if (typeof text !== 'string' || !text || magic.results.get()[folder.id]) continue;
    magic.setResult({ scope: folder.id, period: 'all', instruction: '', text, noteCount: folder.entries.length, timestamp: now, refs: [] });
  }
  folders.smartFolders.set((list) =>
    list.map((f) => {
      if (!('aiSummary' in f)) return f;
      const { aiSummary: _legacy, ...rest } = f as typeof f & { aiSummary?: unknown };
      return rest;
    }),
  );
}

export function createMainState(env: StoreEnv, hooks: MainStateHooks = {}): MainState {
  const page = createStore<ScreenId>('dictation');
  const settingsSection = createStore<string | null>(null);
  const settingsScroll = createStore(0);
  const feedback = createStore<FeedbackRequest | null>(null);
  const legalPage = createStore<LegalPage | null>(null);
  // Settings closed to show Write to us or a legal page come back at the same section.
  let settingsToReopen: string | null = null;
  let pageUnderSettings: ScreenId = 'dictation';
  const setAsideSettings = () => {
    if (page.get() !== 'settings') return;
    settingsToReopen = settingsSection.get() ?? '';
    page.set(pageUnderSettings);
  };
  const reopenSettings = () => {
    if (settingsToReopen === null) return;
    const section = settingsToReopen;
    settingsToReopen = null;
    settingsSection.set(section || null);
    page.set('settings');
  };
  const settings = createSettingsStore(env);
  const vocabulary = createVocabularyStore(env);
  const magic = createMagicStore(env);
  const folders = createFoldersStore(env, {
    magicText: (id) => magic.textFor(id),
    removeMagicScope: (id) => magic.removeScope(id),
    effectivePhrases: () => vocabulary.effectivePhrases(),
    vocabularyWords: () => vocabulary.vocabularyWords(),
    polishVocabulary: () => vocabulary.polishVocabulary(),
    folderAiAvailable: () => settings.folderAiAvailable.get(),
    showFolder: () => page.set('notetaker'),
    requestSync: (delay) => hooks.requestSync?.(delay),
  });
  migrateFolderSummaries(folders, magic, env.now());
  const history = createHistoryStore(env);
  const missedApps = createMissedAppsStore(env.now);

  return {
    env,
    page,
    settingsSection,
    settingsScroll,
    core: createStore<CoreFacts>({
      target: DEFAULT_TARGET,
      permissions: null,
      syncReady: false,
      updateState: null,
      macDetails: '',
      systemStatus: null,
    }),
    chosenFolder: createStore<string | null>(null),
    notice: createStore<BarNotice | null>(null),
    profile: persistedStore(env, scoped(env, KEYS.profile), checkProfile, () => ({ firstName: '', lastName: '', email: '' })),
    accountMe: persistedStore<unknown>(env, scoped(env, KEYS.accountMe), (v) => v, () => null),
    history,
    drafts: createDraftsStore(env),
    vocabulary,
    styles: createStylesStore(env),
    settings,
    magic,
    folders,
    missedApps,
    openSettings(section) {
      if (page.get() !== 'settings') pageUnderSettings = page.get();
      settingsSection.set(section);
      settingsScroll.set(0);
      page.set('settings');
    },
    closeSettings() {
      if (page.get() === 'settings') page.set(pageUnderSettings);
    },
    screenBehindSettings: () => (page.get() === 'settings' ? pageUnderSettings : page.get()),
    chooseScreen(id) {
      if (id === 'settings') return;
      settingsToReopen = null;
      legalPage.set(null);
      page.set(id);
    },
    feedback,
    legalPage,
    openFeedback(kind, attachment = null) {
      setAsideSettings();
      feedback.set({ kind, attachment: attachment ?? null });
    },
    closeFeedback() {
      feedback.set(null);
      if (legalPage.get() === null) reopenSettings();
    },
    openLegal(which) {
      if (!LEGAL_PAGES.includes(which)) return;
      setAsideSettings();
      legalPage.set(which as LegalPage);
    },
    closeLegal() {
      legalPage.set(null);
      reopenSettings();
    },
    async openLink(url) {
      try {
        await env.invoke('open_link', { url });
      } catch (error) {
        env.log(`open link failed: ${String(error)}`);
      }
    },
    async copyText(text) {
      try {
        await env.invoke('copy_to_clipboard', { text });
      } catch {
        await hooks.writeWebClipboard?.(text).catch(() => undefined);
      }
    },
    async shareText(text, rect) {
      try {
        await env.invoke('share_text', { text, ...rect });
      } catch (error) {
        env.log(`share failed: ${String(error)}`);
      }
    },
    clearHistory() {
      history.clear();
      missedApps.clear();
    },
    speechHints: () => [...vocabulary.vocabularyWords(), ...folders.smartFolders.get().map((f) => f.name)],
  };
}

