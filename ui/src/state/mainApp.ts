// Start of the main application: the first-run marker, the account space, the notes choice,
// the state for that space, the calls made once at start, the pushes of settings to the core,
// the account refresh, and the events the main application handles.
import type { AccountStatus, Invoke } from '../bridge/commands';
import type { EventHandler } from '../bridge/types';
import { invokeQuietly, persistedStore, scoped, type StoreEnv } from '../data/env';
import { KEYS } from '../data/keys';
import { bringNotesIn, markFirstRun, needsNotesChoice, removeSpace, spaceFromStatus, startFresh, SIGNED_OUT, type Space } from '../data/spaces';
import { createReminderSync } from '../data/reminders';
import { isRecord, readText, removeKey, writeText, type KeyValueStorage } from '../data/storage';
import { platformFactsFrom, platformStore } from '../platform/wording';
import { createFlow, type Flow, type FlowOperations } from '../flow/flow';
import { readPermissionsAtStart } from '../settings/permissions';
import { startGlobalShortcut, type ShortcutOps } from '../flow/shortcut';
import { GLOBAL_TIMERS, type Timers } from '../flow/timeLimits';
import { createMainState, type MainState, type MainStateHooks } from './mainState';
import { createStatusToast } from './statusToast';
import { createStore, type Store } from './store';
import { machineWord } from '../account/machineWord';
import { createSyncEngine, type SyncEngine } from '../sync/engine';
import { newSuffix, newUuid } from '../sync/ids';
import { checkSyncState, emptySyncState } from '../sync/syncState';
import { pageVisible, watchWindow } from '../sync/windowWatch';

export interface MainAppDeps extends MainStateHooks {
  storage: KeyValueStorage;
  // The window's short-lived storage (sessionStorage).
  session: KeyValueStorage;
  invoke: Invoke;
  listen: (name: string, handler: EventHandler) => () => void;
  now: () => number;
  locale?: string;
  // Sees the voice events after the dictation flow handled them.
  onVoiceEvent?: (name: 'voice-gesture' | 'pill-action' | 'voice-rescue', payload: unknown, state: MainState) => void;
  // Sends a page event to every window (the Voice Bar's state and live text).
  emit?: (name: string, payload: unknown) => Promise<void>;
  timers?: Timers;
  // Whether the main window has the focus (live partials show there too).
  hasFocus?: () => boolean;
  // The global shortcut Alt+Space, registered at start and let go when the page closes.
  shortcuts?: ShortcutOps & { onPageClose(close: () => void): () => void };
}

export interface AppShell {
  generation: number;
  space: Space;
  notesChoice: boolean;
  state: MainState;
  // Notes sync for this space.
  sync: SyncEngine;
}

export interface MainApp extends FlowOperations {
  shell: Store<AppShell>;
  flow: Flow;
  current(): MainState;
  chooseNotes(choice: 'brought' | 'fresh'): void;
  refreshAccount(): Promise<void>;
  // Reads the permissions again (the main window gained the focus).
  refreshPermissions(): Promise<void>;
  // The status line's notice shown over the window, or null.
  toast: Store<string | null>;
  // Whether the welcome setup is open: while `kelvo_welcome_done` is not "1".
  welcomeOpen: Store<boolean>;
  // "Show again": the setup reopens at its first step even when it was finished.
  showWelcomeAgain(): void;
  // The setup's end (finished or "Set up later").
  finishWelcome(): void;
  signedOut(): void;
  accountDeleted(): void;
  stop(): void;
}

const ME_SIGN_IN = /^\s*sign_in/;

export async function startMainApplication(deps: MainAppDeps): Promise<MainApp> {
  const log = (message: string) => void invokeQuietly(() => deps.invoke('debug_log', { message }));

  // 1. First-run marker.
  const installLine = markFirstRun(deps.storage);
  if (installLine) log(installLine);

  // The start warning waits for this, so it names the right settings.
  const platformKnown = deps.invoke('platform_info', {}).then(
    (info) => platformStore.set(platformFactsFrom(info)),
    () => undefined,
  );

  // 2. The account space; the page runs signed out when the core cannot say.
  let space = SIGNED_OUT;
  try {
    space = spaceFromStatus(await deps.invoke('account_status', {}));
  } catch {
    space = SIGNED_OUT;
  }

  let generation = 0;
  let unwire: Array<() => void> = [];
  // One per run: what the core has scheduled outlives a change of account space.
  const reminders = createReminderSync(deps.invoke, deps.now, log);

  function envFor(s: Space): StoreEnv {
    return {
      storage: deps.storage,
      spaceId: s.spaceId,
      spaceEmail: s.spaceEmail,
      now: deps.now,
      invoke: deps.invoke,
      log,
      platform: () => platformStore.get(),
      locale: deps.locale,
    };
  }

  function build(s: Space): AppShell {
    for (const stop of unwire) stop();
    unwire = [];
    generation += 1;
    const mine = generation;
    let sync: SyncEngine | null = null;
    const env = envFor(s);
    const state = createMainState(env, {
      ...deps,
      requestSync: (delayMs) => {
        sync?.request(delayMs);
        deps.requestSync?.(delayMs);
      },
    });
    sync = createSyncEngine({
      invoke: deps.invoke,
      log,
      now: deps.now,
      timers: deps.timers ?? GLOBAL_TIMERS,
      uuid: newUuid,
      suffix: newSuffix,
      machine: () => machineWord(platformStore.get()),
      locale: deps.locale,
      folders: state.folders,
      // A record per synced note and folder: as large as the folders themselves can be.
      state: persistedStore(env, scoped(env, KEYS.sync), checkSyncState, emptySyncState, { large: true }),
      live: state.settings.syncLive,
      explained: state.settings.syncExplained,
      signedIn: s.spaceId !== '',
      current: () => generation === mine,
      visible: pageVisible,
    });
    const engine = sync;
    unwire.push(() => engine.stop());
    wireSettingsPushes(state);
    runStartCalls(state);
    const reopen = readText(deps.session, KEYS.reopenSettings);
    if (reopen !== null) {
      removeKey(deps.session, KEYS.reopenSettings);
      if (readText(deps.storage, KEYS.welcomeDone) === '1') state.openSettings(reopen);
    }
    return { generation, space: s, notesChoice: needsNotesChoice(deps.storage, s.spaceId), state, sync: engine };
  }

  // 5. The core hears of every change that concerns it.
  function wireSettingsPushes(state: MainState): void {
    let lastHints = '';
    const pushHints = () => {
      const words = state.speechHints();
      const key = JSON.stringify(words);
      if (key === lastHints) return;
      lastHints = key;
      void invokeQuietly(() => deps.invoke('set_speech_hints', { words }));
    };
    // The core may refuse (not an installed program): the switch then says what is true.
    const pushLogin = () => {
      const enabled = state.settings.launchAtLogin.get();
      deps.invoke('set_launch_at_login', { enabled }).catch((error: unknown) => {
        log(`launch at login not ${enabled ? 'set' : 'removed'}: ${String(error)}`);
        if (enabled && state.settings.launchAtLogin.get()) state.settings.launchAtLogin.set(false);
      });
    };
    const pushIdleBar = () => void invokeQuietly(() => deps.invoke('set_idle_bar_enabled', { enabled: state.settings.showIdleBar.get() }));
    const pushReminders = () => reminders.update(state.folders.smartFolders.get());
    unwire.push(
      state.folders.smartFolders.subscribe(pushReminders),
      state.vocabulary.vocabulary.subscribe(pushHints),
      state.folders.smartFolders.subscribe(pushHints),
      state.settings.launchAtLogin.subscribe(pushLogin),
      state.settings.showIdleBar.subscribe(pushIdleBar),
    );
    pushHints();
    pushLogin();
    pushIdleBar();
    pushReminders();
  }

  // 4. Asked once for each build; answers that arrive after a rebuild are dropped.
  function runStartCalls(state: MainState): void {
    const mine = generation;
    const current = () => mine === generation;
    const setCore = (patch: Partial<MainState['core'] extends Store<infer C> ? C : never>) => {
      if (current()) state.core.set((c) => ({ ...c, ...patch }));
    };
    deps.invoke('get_active_app_context', {}).then((target) => {
      const name = target.app_name ?? '';
      const lower = name.toLowerCase();
      if (!name || name === 'Unknown' || lower.includes('kelvo-flow') || lower.includes('kelvo flow')) return;
      setCore({ target });
    }, () => undefined);
    // The first build asks with a request once the welcome setup's state is known (below).
    if (mine > 1) deps.invoke('permission_status', { request: false }).then((permissions) => setCore({ permissions }), () => undefined);
    deps.invoke('kelvo_folder_ai_ready', {}).then((ready) => {
      if (current()) state.settings.folderAiAvailable.set(ready === true);
    }, () => undefined);
    deps.invoke('kelvo_sync_ready', {}).then((ready) => {
      setCore({ syncReady: ready === true });
      if (current()) state.settings.syncLive.set(ready === true);
    }, () => undefined);
    deps.invoke('update_state', {}).then((updateState) => setCore({ updateState }), () => undefined);
    deps.invoke('feedback_mac_details', {}).then((macDetails) => setCore({ macDetails: String(macDetails) }), () => undefined);
    deps.invoke('reminders_take_opened', {}).then((id) => {
      if (current() && typeof id === 'string') openReminder(state, id);
    }, () => undefined);
    deps.invoke('system_watch', {}).then((systemStatus) => setCore({ systemStatus }), () => undefined);
  }

  const shell = createStore<AppShell>(build(space));
  const state = () => shell.get().state;
  const rebuild = (s: Space) => shell.set(build(s));

  function openReminder(st: MainState, id: string): void {
    const at = id.indexOf('::');
    if (at < 0) return;
    const folderId = id.slice(0, at);
    const entryId = id.slice(at + 2);
    if (!folderId || !entryId || !st.folders.smartFolders.get().some((f) => f.id === folderId)) return;
    st.folders.selectedFolderId.set(folderId);
    st.page.set('notetaker');
  }

  // 6. The account may have changed elsewhere: refresh, and switch space when it did.
  async function refreshAccount(): Promise<void> {
    let status: AccountStatus | null = null;
    try {
      status = await deps.invoke('account_status', {});
    } catch {
      return;
    }
    // The profile reply belongs to the reported account: it is kept once its space is built.
    let me: unknown;
    if (status?.signed_in) {
      try {
        me = await deps.invoke('account_me', {});
      } catch (error) {
        log(`account: /me failed: ${String(error)}`);
        if (ME_SIGN_IN.test(String(error))) {
          try {
            status = await deps.invoke('account_status', {});
          } catch {
            return;
          }
        }
      }
    }
    const reported = spaceFromStatus(status);
    const active = shell.get().space;
    if (reported.spaceId !== active.spaceId) {
      writeText(deps.session, KEYS.reopenSettings, 'account');
      if (!reported.spaceId) state().accountMe.set(null);
      rebuild(reported);
    }
    if (me !== undefined && reported.spaceId) state().accountMe.set(me);
  }

  const welcomeOpen = createStore(readText(deps.storage, KEYS.welcomeDone) !== '1');
  const flow = createFlow({
    state,
    invoke: deps.invoke,
    emit: deps.emit ?? (() => Promise.reject('not_available: page events')),
    now: deps.now,
    timers: deps.timers ?? GLOBAL_TIMERS,
    log,
    platform: () => platformStore.get(),
    hasFocus: deps.hasFocus ?? (() => false),
    welcomeOpen: () => welcomeOpen.get(),
  });

  const unsubPlatform = platformStore.subscribe(() => flow.refreshWording());
  void platformKnown.then(() => readPermissionsAtStart({
    invoke: deps.invoke,
    request: !welcomeOpen.get(),
    platform: () => platformStore.get(),
    current: () => shell.get().generation === 1,
    setPermissions: (permissions) => state().core.set((c) => ({ ...c, permissions })),
    setStatus: (statusText) => flow.view.set((v) => ({ ...v, statusText })),
    log,
  }));
  const statusToast = createStatusToast(flow.view, () => state().page.get() === 'notetaker', deps.timers ?? GLOBAL_TIMERS);

  // The answer goes to the space that asked, never to one built since.
  async function refreshPermissions(): Promise<void> {
    const asked = shell.get().generation;
    try {
      const permissions = await deps.invoke('permission_status', { request: false });
      if (shell.get().generation === asked) state().core.set((c) => ({ ...c, permissions }));
    } catch (error) {
      log(`permissions not read: ${String(error)}`);
    }
  }
  flow.refreshWording();

  const wire = (name: string, handler: (payload: unknown, st: MainState) => void) =>
    deps.listen(name, (payload) => handler(payload, state()));
  const str = (v: unknown) => (typeof v === 'string' ? v : '');

  const listeners = [
    ...(['voice-gesture', 'pill-action', 'voice-rescue'] as const).map((name) =>
      wire(name, (payload, st) => {
        flow.onVoiceEvent(name, payload);
        deps.onVoiceEvent?.(name, payload, st);
      }),
    ),
    wire('system-watch', (payload, st) => {
      if (isRecord(payload)) st.core.set((c) => ({ ...c, systemStatus: payload as never }));
      flow.onSystemWatch(payload);
      deps.invoke('permission_status', { request: false }).then(
        (permissions) => st.core.set((c) => ({ ...c, permissions })),
        () => undefined,
      );
    }),
    wire('bar-notice-done', (payload, st) => {
      st.notice.set(null);
      flow.onNoticeDone(isRecord(payload) ? payload.id : payload);
    }),
    wire('bar-choose-folder', (payload) => {
      const name = isRecord(payload) ? str(payload.folderName) || str(payload.name) : str(payload);
      flow.chooseFolder(name || null);
    }),
    wire('bar-undo', (payload, st) => {
      if (!isRecord(payload)) return;
      const folderName = str(payload.folderName);
      const folder = st.folders.smartFolders.get().find((f) => f.id === str(payload.folderId)) ??
        st.folders.smartFolders.get().find((f) => f.name === folderName);
      if (!folder) return;
      st.folders.deleteFolderEntry(folder.id, str(payload.entryId));
      st.notice.set({ title: 'Removed', detail: `Taken out of ${folderName || folder.name}` });
      flow.showNotice({ headline: 'Removed', detail: `Taken out of ${folderName || folder.name}`, tone: 'done' });
    }),
    wire('bar-open-folder', (payload, st) => {
      const id = isRecord(payload) ? str(payload.folderId) : str(payload);
      if (st.folders.smartFolders.get().some((f) => f.id === id)) st.folders.selectedFolderId.set(id);
      st.page.set('notetaker');
      flow.hideBar();
    }),
    wire('bar-permission', (payload, st) => {
      if (!isRecord(payload)) return;
      const kind = str(payload.kind);
      if (kind !== 'input_monitoring' && kind !== 'accessibility') return;
      if (payload.action === 'settings') {
        const pane = kind === 'input_monitoring' ? 'ListenEvent' : 'Accessibility';
        void invokeQuietly(() => deps.invoke('open_privacy_settings', { pane }));
      } else {
        st.settings.barWatchMute.set((m) => ({ ...m, [kind]: true }));
      }
      flow.hideBar();
    }),
    wire('update-state', (payload, st) => {
      if (isRecord(payload)) st.core.set((c) => ({ ...c, updateState: payload as never }));
    }),
    wire('reminder-opened', (payload, st) => {
      void invokeQuietly(() => deps.invoke('reminders_take_opened', {}));
      if (typeof payload === 'string') openReminder(st, payload.startsWith('kelvo-rem-') ? payload.slice(10) : payload);
    }),
  ];

  // Last of the start-up calls: once per page, not per account space.
  const unwatchWindow = watchWindow({ focus: () => shell.get().sync.onFocus(), online: () => shell.get().sync.onOnline() });

  const shortcut = deps.shortcuts
    ? startGlobalShortcut({ ...deps.shortcuts, listen: deps.listen, log, onShortcut: () => flow.onShortcut() })
    : null;

  void refreshAccount();

  return {
    shell,
    flow,
    startStudioDictation: flow.startStudioDictation,
    stopDictation: flow.stopDictation,
    cancelDictation: flow.cancelDictation,
    startNoteCapture: flow.startNoteCapture,
    startFolderNote: flow.startFolderNote,
    selectPolishStyle: flow.selectPolishStyle,
    repolishHistoryItem: flow.repolishHistoryItem,
    polishNote: flow.polishNote,
    voiceInput: flow.voiceInput,
    checkEngine: flow.checkEngine,
    current: state,
    chooseNotes(choice) {
      const { spaceId } = shell.get().space;
      if (!spaceId) return;
      if (choice === 'brought') {
        bringNotesIn(deps.storage, spaceId);
        rebuild(shell.get().space);
      } else {
        startFresh(deps.storage, spaceId);
        shell.set((s) => ({ ...s, notesChoice: false }));
      }
    },
    refreshAccount,
    refreshPermissions,
    toast: statusToast.toast,
    welcomeOpen,
    showWelcomeAgain() {
      removeKey(deps.storage, KEYS.welcomeDone);
      removeKey(deps.storage, KEYS.welcomeStep);
      state().closeSettings();
      welcomeOpen.set(true);
    },
    finishWelcome() {
      log('welcome setup: finished');
      writeText(deps.storage, KEYS.welcomeDone, '1');
      removeKey(deps.storage, KEYS.welcomeStep);
      welcomeOpen.set(false);
    },
    signedOut() {
      state().accountMe.set(null);
      rebuild(SIGNED_OUT);
    },
    accountDeleted() {
      removeSpace(deps.storage, shell.get().space.spaceId);
      rebuild(SIGNED_OUT);
    },
    stop() {
      shortcut?.stop();
      for (const off of [...listeners, ...unwire, unwatchWindow]) off();
      flow.stop();
      statusToast.stop();
      unsubPlatform();
    },
  };
}
