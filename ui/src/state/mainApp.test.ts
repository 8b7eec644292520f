import { describe, expect, it } from 'vitest';
import { platformStore, MACOS_FACTS } from '../platform/wording';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';
import { startMainApplication } from './mainApp';

const SIGNED_IN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: '' };
const SIGNED_OUT = { signed_in: false, email: '', user_id: '', first_name: '', last_name: '' };

function setUp(entries: Record<string, string> = {}, status: unknown = SIGNED_OUT) {
  const storage = new MemoryStorage(entries);
  const session = new MemoryStorage();
  const bridge = new FakeBridge();
  let account = status;
  bridge.answer('account_status', () => account).answer('debug_log', () => null).answer('save_smart_folder_doc', () => '/p');
  const start = () =>
    startMainApplication({ storage, session, invoke: bridge.invoke, listen: bridge.listen, now: () => 1_773_484_200_000, locale: 'en-GB' });
  return { storage, session, bridge, start, setAccount: (s: unknown) => (account = s) };
}

const logLines = (bridge: FakeBridge) => bridge.callsOf('debug_log').map((a) => a.message);

describe('start of the main application', () => {
  it.each([
    ['a new install', {}, '1.3.7', null, 'install: new install of 1.3.7'],
    ['an update (history present)', { wf_history: '[]' }, '0.1.0', '1', 'install: update from an earlier version to 1.3.7'],
    ['an update (scoped folders present)', { 'wf_smart_folders_v1@acct:x': '[]' }, '0.1.0', '1', 'install: update from an earlier version to 1.3.7'],
    ['a later start', { kelvo_whats_new_seen: '1.3.7' }, '1.3.7', null, undefined],
  ])('marks %s', async (_what, entries, seen, welcomeDone, line) => {
    const { storage, bridge, start } = setUp(entries);
    (await start()).stop();
    await settle();
    expect(storage.getItem('kelvo_whats_new_seen')).toBe(seen);
    expect(storage.getItem('kelvo_welcome_done')).toBe(welcomeDone);
    expect(logLines(bridge).filter((m) => String(m).startsWith('install:'))[0]).toBe(line);
  });

  it('runs signed out when the account status fails, and starts even on a damaged storage', async () => {
    const { bridge, start } = setUp({ wf_smart_folders_v1: '{broken', wf_vocabulary: '"x"', kelvo_profile: '[1]' });
    bridge.answers.delete('account_status');
    const app = await start();
    expect(app.shell.get().space).toEqual({ spaceId: '', spaceEmail: '' });
    expect(app.current().folders.smartFolders.get().map((f) => f.name)).toEqual(['Saved Messages', 'Work', 'Ideas', 'To-do']);
    app.stop();
  });

  it('keeps a signed-in account\'s data under its own keys', async () => {
    const { storage, start } = setUp({ wf_vocabulary: '["signed out word"]' }, SIGNED_IN);
    const app = await start();
    expect(app.shell.get().space).toEqual({ spaceId: 'acct:u1', spaceEmail: 'ann@example.com' });
    const st = app.current();
    expect(st.vocabulary.vocabulary.get()).toEqual(['Kelvo Flow']);
    st.vocabulary.addVocabularyEntry('Zed');
    expect(storage.json('wf_vocabulary@acct:u1')).toEqual(['Kelvo Flow', 'Zed']);
    expect(storage.json('wf_vocabulary')).toEqual(['signed out word']);
    app.stop();
  });

  it('makes the once-at-start calls and keeps what they answer', async () => {
    const { bridge, start, storage } = setUp();
    bridge
      .answer('get_active_app_context', () => ({ app_name: 'Mail', bundle_id: 'com.apple.mail', before_text: 'Hi' }))
      .answer('kelvo_folder_ai_ready', () => true)
      .answer('kelvo_sync_ready', () => false)
      .answer('platform_info', () => ({ os: 'linux', dictation_key: 'Right Ctrl' }))
      .answer('set_speech_hints', () => null);
    const app = await start();
    await settle();
    expect(app.current().core.get().target.app_name).toBe('Mail');
    expect(storage.getItem('kelvo_folder_ai_available')).toBe('true');
    expect(platformStore.get()).toEqual({ os: 'linux', dictationKey: 'Right Ctrl' });
    expect(bridge.callsOf('set_speech_hints')).toEqual([{ words: ['Kelvo Flow', 'Saved Messages', 'Work', 'Ideas', 'To-do'] }]);
    expect(bridge.callsOf('set_launch_at_login')).toEqual([{ enabled: false }]);
    expect(bridge.callsOf('set_idle_bar_enabled')).toEqual([{ enabled: false }]);
    // a change of folder names is pushed again; a change that leaves the hints alone is not
    app.current().folders.createFolder('garden');
    app.current().folders.toggleFolderEntry('work', 'none');
    expect(bridge.callsOf('set_speech_hints')).toHaveLength(2);
    platformStore.set(MACOS_FACTS);
    app.stop();
  });

  it.each([
    [{ app_name: 'Kelvo Flow', bundle_id: 'x', before_text: '' }],
    [{ app_name: 'Unknown', bundle_id: 'x', before_text: '' }],
    [{ app_name: '', bundle_id: 'x', before_text: '' }],
    [{ app_name: 'kelvo-flow-dev', bundle_id: 'x', before_text: '' }],
  ])('keeps Slack as the target when the front app is %j', async (answer) => {
    const { bridge, start } = setUp();
    bridge.answer('get_active_app_context', () => answer);
    const app = await start();
    await settle();
    expect(app.current().core.get().target).toEqual({ app_name: 'Slack', bundle_id: 'com.tinyspeck.slackmacgap', before_text: '' });
    app.stop();
  });
});

describe('the notes choice when signing in', () => {
  const signedOutNotes = {
    kelvo_whats_new_seen: '1.3.7',
    wf_history: JSON.stringify([{ id: '1', rawText: 'a', polishedText: 'A' }]),
    wf_vocabulary: '["mine"]',
    kelvo_account_me: '{"id":1}',
  };

  it('asks once; "Start fresh" leaves the signed-out notes for the signed-out state', async () => {
    const { start, storage, setAccount } = setUp(signedOutNotes, SIGNED_IN);
    const app = await start();
    expect(app.shell.get().notesChoice).toBe(true);
    app.chooseNotes('fresh');
    expect(app.shell.get().notesChoice).toBe(false);
    expect(storage.getItem('kelvo_space_choice@acct:u1')).toBe('fresh');
    expect(app.current().history.history.get()).toEqual([]);
    app.stop();

    const again = await start();
    expect(again.shell.get().notesChoice).toBe(false);
    // signing out brings the signed-out notes back
    setAccount(SIGNED_OUT);
    await again.refreshAccount();
    expect(again.shell.get().space.spaceId).toBe('');
    expect(again.current().history.history.get().map((r) => r.id)).toEqual(['1']);
    again.stop();
  });

  it('"Bring them in" moves every scoped value but the profile reply, then rebuilds', async () => {
    const { start, storage } = setUp(signedOutNotes, SIGNED_IN);
    const app = await start();
    const before = app.shell.get().generation;
    app.chooseNotes('brought');
    expect(app.shell.get().generation).toBe(before + 1);
    expect(app.current().history.history.get().map((r) => r.id)).toEqual(['1']);
    expect(app.current().vocabulary.vocabulary.get()).toEqual(['mine']);
    expect(storage.getItem('wf_history')).toBeNull();
    expect(storage.getItem('kelvo_account_me')).toBe('{"id":1}');
    expect(storage.getItem('kelvo_space_choice@acct:u1')).toBe('brought');
    app.stop();
  });

  it.each([
    ['no signed-out notes', { wf_vocabulary: '["mine"]', wf_smart_folders_v1: '[{"id":"w","name":"W","entries":[]}]' }],
    ['the account already has data', { ...signedOutNotes, 'wf_snippets@acct:u1': '[]' }],
    ['the choice was made', { ...signedOutNotes, 'kelvo_space_choice@acct:u1': 'fresh' }],
  ])('is not asked when there are %s', async (_what, entries) => {
    const { start } = setUp(entries, SIGNED_IN);
    const app = await start();
    expect(app.shell.get().notesChoice).toBe(false);
    app.stop();
  });

  it('counts a folder with a note as signed-out notes', async () => {
    const { start } = setUp({ wf_smart_folders_v1: JSON.stringify([{ id: 'w', name: 'W', entries: [{ id: 'n' }] }]) }, SIGNED_IN);
    const app = await start();
    expect(app.shell.get().notesChoice).toBe(true);
    app.stop();
  });
});

describe('account refresh', () => {
  it('switches space when the account changed, and reopens the account settings once', async () => {
    const { start, setAccount, session, bridge, storage } = setUp({ kelvo_welcome_done: '1' }, SIGNED_IN);
    bridge.answer('account_me', () => ({ email: 'ann@example.com' }));
    const app = await start();
    await settle();
    expect(storage.json('kelvo_account_me@acct:u1')).toEqual({ email: 'ann@example.com' });
    const generation = app.shell.get().generation;
    setAccount({ ...SIGNED_IN, user_id: 'u2', email: 'bo@example.com' });
    bridge.answer('account_me', () => ({ email: 'bo@example.com' }));
    await app.refreshAccount();
    expect(app.shell.get()).toMatchObject({ generation: generation + 1, space: { spaceId: 'acct:u2', spaceEmail: 'bo@example.com' } });
    // the new account's profile goes to its own space, not to the one it replaced
    expect(app.current().accountMe.get()).toEqual({ email: 'bo@example.com' });
    expect(storage.json('kelvo_account_me@acct:u1')).toEqual({ email: 'ann@example.com' });
    expect(app.current().page.get()).toBe('settings');
    expect(app.current().settingsSection.get()).toBe('account');
    expect(session.getItem('kelvo_reopen_settings')).toBeNull();
    app.stop();
  });

  it('asks the status again when the profile says sign in, and logs the failure', async () => {
    const { start, setAccount, bridge } = setUp({}, SIGNED_IN);
    bridge.answer('account_me', () => {
      setAccount(SIGNED_OUT);
      throw 'sign_in: session expired';
    });
    const app = await start();
    await settle();
    expect(logLines(bridge)).toContain('account: /me failed: sign_in: session expired');
    expect(app.shell.get().space.spaceId).toBe('');
    app.stop();
  });
});

describe('the welcome setup', () => {
  it('is open until finished, and "Show again" reopens it over a finished one, closing Settings', async () => {
    const t = setUp({ wf_history: '[]' });
    const app = await t.start();
    await settle();
    expect(app.welcomeOpen.get()).toBe(false);
    t.storage.setItem('kelvo_welcome_step', '"microphone"');
    app.current().openSettings('general');
    app.showWelcomeAgain();
    expect([app.welcomeOpen.get(), app.current().page.get()]).toEqual([true, 'dictation']);
    expect([t.storage.getItem('kelvo_welcome_done'), t.storage.getItem('kelvo_welcome_step')]).toEqual([null, null]);
    app.finishWelcome();
    await settle();
    expect([app.welcomeOpen.get(), t.storage.getItem('kelvo_welcome_done')]).toEqual([false, '1']);
    expect(logLines(t.bridge)).toContain('welcome setup: finished');
  });
});

describe('permissions read again when the window gains the focus', () => {
  it('keeps the new report, logs a failure, and drops an answer that arrives after a rebuild', async () => {
    const { start, bridge } = setUp({}, SIGNED_OUT);
    const report = (microphone: string) => ({ accessibility: true, input_monitoring: true, microphone, speech: 'allowed', dictation_on_fn: false });
    let answer: unknown = report('denied');
    bridge.answer('permission_status', () => answer);
    const app = await start();
    await settle();
    answer = report('allowed');
    await app.refreshPermissions();
    expect(app.current().core.get().permissions?.microphone).toBe('allowed');
    expect(bridge.callsOf('permission_status').slice(-1)[0]).toEqual({ request: false });

    let release: (v: unknown) => void = () => undefined;
    answer = new Promise((resolve) => (release = resolve));
    const late = app.refreshPermissions();
    answer = report('denied');
    app.signedOut();
    const fresh = app.current();
    await settle();
    release(report('allowed'));
    await late;
    expect(fresh.core.get().permissions?.microphone).toBe('denied');

    bridge.answer('permission_status', () => {
      throw 'not_available: permission_status';
    });
    await app.refreshPermissions();
    expect(logLines(bridge)).toContain('permissions not read: not_available: permission_status');
    app.stop();
  });
});

describe('events of the main application', () => {
  it('undo removes the note; open-folder and reminders open the folder; permissions open settings or mute', async () => {
    const { start, bridge } = setUp();
    const app = await start();
    const st = app.current();
    const { entryId } = st.folders.fileNote('Work', 'a', 'A.');
    bridge.emit('bar-undo', { folderId: 'work', folderName: 'Work', entryId });
    expect(st.folders.smartFolders.get()[1].entries).toEqual([]);
    expect(st.notice.get()).toEqual({ title: 'Removed', detail: 'Taken out of Work' });

    bridge.emit('bar-open-folder', { folderId: 'ideas' });
    expect([st.page.get(), st.folders.selectedFolderId.get()]).toEqual(['notetaker', 'ideas']);

    st.page.set('dictation');
    bridge.emit('reminder-opened', 'to-do::entry-1');
    expect([st.page.get(), st.folders.selectedFolderId.get()]).toEqual(['notetaker', 'to-do']);
    bridge.emit('reminder-opened', 'gone::entry-1');
    bridge.emit('reminder-opened', 'work::');
    expect(st.folders.selectedFolderId.get()).toBe('to-do');
    expect(bridge.callsOf('reminders_take_opened')).toHaveLength(4);

    bridge.emit('bar-permission', { kind: 'input_monitoring', action: 'settings' });
    bridge.emit('bar-permission', { kind: 'accessibility', action: 'mute' });
    bridge.emit('bar-permission', { kind: 'camera', action: 'settings' });
    expect(bridge.callsOf('open_privacy_settings')).toEqual([{ pane: 'ListenEvent' }]);
    expect(st.settings.barWatchMute.get()).toEqual({ input_monitoring: false, accessibility: true });

    bridge.emit('update-state', { phase: 'ready', version: '1.4.0', progress: null, error: null, checked_at: 1 });
    expect(st.core.get().updateState?.version).toBe('1.4.0');
    app.stop();
    bridge.emit('bar-open-folder', { folderId: 'work' });
    // stopped: no handler runs any more
    expect(st.folders.selectedFolderId.get()).toBe('to-do');
  });

  it('handles events with the state of the current space after a rebuild', async () => {
    const { start, setAccount, bridge } = setUp({}, SIGNED_OUT);
    const app = await start();
    const old = app.current();
    setAccount(SIGNED_IN);
    await app.refreshAccount();
    expect(app.current()).not.toBe(old);
    bridge.emit('bar-open-folder', { folderId: 'work' });
    expect(app.current().page.get()).toBe('notetaker');
    expect(old.page.get()).toBe('dictation');
    app.stop();
  });
  it('registers Alt+Space at start, starts and finishes a hands-free dictation on it, and lets go when stopped', async () => {
    const { bridge, storage } = setUp({ kelvo_welcome_done: '1' });
    for (const cmd of ['voice_state', 'toggle_floating_pill', 'kelvo_prewarm', 'play_dictation_sound', 'start_native_recording'] as const) {
      bridge.answer(cmd, () => null);
    }
    const app = await startMainApplication({
      storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => 1_773_484_200_000,
      emit: async () => undefined,
      shortcuts: { register: bridge.registerShortcut, unregisterAll: bridge.unregisterAllShortcuts, onPageClose: () => () => undefined },
    });
    await settle();
    expect(bridge.ops).toEqual(['unregisterAll', 'register Alt+Space']);
    bridge.emit('global-shortcut', { shortcut: 'Alt+Space', state: 'Pressed' });
    expect(app.flow.view.get()).toMatchObject({ isRecording: true, mode: 'latched' });
    expect(bridge.callsOf('start_native_recording')).toHaveLength(1);
    expect(logLines(bridge)).toContain('global shortcut Alt+Space pressed');
    bridge.emit('global-shortcut', { shortcut: 'Alt+Space', state: 'Pressed' });
    await settle();
    expect(bridge.callsOf('stop_native_recording_and_transcribe')).toHaveLength(1);
    app.stop();
    expect(bridge.ops[bridge.ops.length - 1]).toBe('unregisterAll');
  });
});

describe('reminders', () => {
  it('are sent when a dated note is filed, and again in the next space only when they differ', async () => {
    const { start, bridge, setAccount } = setUp({}, SIGNED_OUT);
    bridge.answer('reminders_sync', () => 1);
    const app = await start();
    await settle();
    expect(bridge.callsOf('reminders_sync')).toHaveLength(0);
    app.current().folders.fileNote('Work', 'call Ann', 'Call Ann.', { smart: { when: { date: '2026-03-20', time: '', text: 'Friday' } } });
    await settle();
    expect(bridge.callsOf('reminders_sync').map((a) => a.items)).toEqual([
      [expect.objectContaining({ title: 'Work', body: 'Call Ann.' })],
    ]);
    setAccount(SIGNED_IN);
    await app.refreshAccount();
    await settle();
    expect(bridge.callsOf('reminders_sync').map((a) => a.items)).toEqual([expect.anything(), []]);
    app.stop();
  });
});

describe('folders stored by earlier versions', () => {
  it('turn a folder summary into the folder\'s AI Magic result once, unless it has one', async () => {
    const folders = [
      { id: 'work', name: 'Work', entries: [{ id: 'n' }], aiSummary: '- [ ] old' },
      { id: 'ideas', name: 'Ideas', entries: [], aiSummary: 'kept aside' },
    ];
    const results = { ideas: { scope: 'ideas', period: 'week', instruction: 'x', text: 'newer', noteCount: 0, timestamp: 1, refs: [] } };
    const { start, storage } = setUp({ wf_smart_folders_v1: JSON.stringify(folders), kelvo_magic_results: JSON.stringify(results) });
    const app = await start();
    const magic = app.current().magic.results.get();
    expect(magic.work).toMatchObject({ scope: 'work', period: 'all', instruction: '', text: '- [ ] old', noteCount: 1, refs: [] });
    expect(magic.ideas.text).toBe('newer');
    expect(JSON.stringify(storage.json('wf_smart_folders_v1'))).not.toContain('aiSummary');
    app.stop();
  });

  it('hands the voice and bar events to the dictation flow and sends the bar state with emit', async () => {
    const { bridge, storage } = setUp({ kelvo_welcome_done: '1' });
    const emitted: Array<[string, unknown]> = [];
    for (const cmd of ['voice_state', 'toggle_floating_pill', 'kelvo_prewarm', 'play_dictation_sound'] as const) bridge.answer(cmd, () => null);
    const app = await startMainApplication({
      storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => 1_773_484_200_000,
      emit: async (name, payload) => void emitted.push([name, payload]),
    });
    bridge.emit('voice-gesture', { name: 'tap_assistant', assistant: true });
    expect(app.flow.view.get()).toMatchObject({ isRecording: true, recordingIntent: 'assistant' });
    bridge.emit('bar-choose-folder', 'Work');
    expect(app.current().chosenFolder.get()).toBe('Work');
    bridge.emit('pill-action', 'cancel');
    expect(app.flow.view.get().isRecording).toBe(false);
    bridge.emit('system-watch', { input_monitoring: true, accessibility: false, secure_input_app: null });
    const last = emitted.slice(-1)[0];
    expect(last?.[0]).toBe('bar-state');
    expect(last?.[1]).toMatchObject({ phase: 'notice', noticeId: 1, notice: { permission: 'accessibility' } });
    bridge.emit('bar-notice-done', 1);
    expect(emitted.slice(-1)[0]?.[1]).toMatchObject({ phase: 'idle', noticeId: 1 });
    expect(bridge.callsOf('toggle_floating_pill').map((a) => a.pillMode)).toEqual([false, true, false]);
    app.stop();
  });
});
