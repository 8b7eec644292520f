import { describe, expect, it } from 'vitest';
import type { PermissionReport } from '../bridge/commands';
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { startMainApplication } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';
import { missingPermissions, permissionRows, runPermissionAction, startWarning } from './permissions';

const LINUX: PlatformFacts = { os: 'linux', dictationKey: 'Right Ctrl' };
const ALL: PermissionReport = { accessibility: true, input_monitoring: true, microphone: 'allowed', speech: 'allowed', dictation_on_fn: false };
const report = (patch: Partial<PermissionReport>): PermissionReport => ({ ...ALL, ...patch });

describe('permission rows', () => {
  const view = (r: PermissionReport | null, facts = MACOS_FACTS) =>
    permissionRows(r, facts).map((row) => [row.id, row.status, row.button?.label ?? null, row.button?.action ?? null]);

  it.each<[string, PermissionReport | null, PlatformFacts, unknown[]]>([
    ['before the first answer', null, MACOS_FACTS, [
      ['input', 'Checking…', 'Open settings', { kind: 'pane', pane: 'ListenEvent' }],
      ['accessibility', 'Checking…', 'Open settings', { kind: 'pane', pane: 'Accessibility' }],
      ['microphone', 'Checking…', 'Open settings', { kind: 'pane', pane: 'Microphone' }],
      ['speech', 'Checking…', 'Open settings', { kind: 'pane', pane: 'SpeechRecognition' }],
      ['dictation', 'Checking…', 'Keyboard settings', { kind: 'keyboard' }],
    ]],
    ['all allowed', ALL, MACOS_FACTS, [
      ['input', 'Allowed', 'Open settings', { kind: 'pane', pane: 'ListenEvent' }],
      ['accessibility', 'Allowed', 'Open settings', { kind: 'pane', pane: 'Accessibility' }],
      ['microphone', 'Allowed', 'Open settings', { kind: 'pane', pane: 'Microphone' }],
      ['speech', 'Allowed', 'Open settings', { kind: 'pane', pane: 'SpeechRecognition' }],
      ['dictation', 'OK', 'Keyboard settings', { kind: 'keyboard' }],
    ]],
    ['nothing asked yet, Apple Dictation on fn', report({ accessibility: false, input_monitoring: false, microphone: 'not_asked', speech: 'not_asked', dictation_on_fn: true }), MACOS_FACTS, [
      ['input', 'Not allowed', 'Open settings', { kind: 'pane', pane: 'ListenEvent' }],
      ['accessibility', 'Not allowed', 'Open settings', { kind: 'pane', pane: 'Accessibility' }],
      ['microphone', 'Not allowed', 'Allow', { kind: 'requestMicrophone' }],
      ['speech', 'Not allowed', 'Allow', { kind: 'requestSpeech' }],
      ['dictation', 'Uses fn', 'Keyboard settings', { kind: 'keyboard' }],
    ]],
    ['refused microphone and speech', report({ microphone: 'denied', speech: 'denied' }), MACOS_FACTS, [
      ['input', 'Allowed', 'Open settings', { kind: 'pane', pane: 'ListenEvent' }],
      ['accessibility', 'Allowed', 'Open settings', { kind: 'pane', pane: 'Accessibility' }],
      ['microphone', 'Not allowed', 'Open settings', { kind: 'pane', pane: 'Microphone' }],
      ['speech', 'Not allowed', 'Open settings', { kind: 'pane', pane: 'SpeechRecognition' }],
      ['dictation', 'OK', 'Keyboard settings', { kind: 'keyboard' }],
    ]],
    ['on Linux: no speech or Apple Dictation rows, no panes for the key and pasting', report({ input_monitoring: false, speech: 'denied' }), LINUX, [
      ['input', 'Not allowed', null, null],
      ['accessibility', 'Allowed', null, null],
      ['microphone', 'Allowed', 'Open settings', { kind: 'pane', pane: 'Microphone' }],
    ]],
  ])('%s', (_what, r, facts, rows) => {
    expect(view(r, facts)).toEqual(rows);
  });

  it('words the rows that wait for the system prompt', () => {
    const rows = permissionRows(report({ microphone: 'not_asked', speech: 'not_asked', dictation_on_fn: true }), MACOS_FACTS);
    expect(rows.map((r) => r.detail)).toEqual([
      'Lets Kelvo Flow hear the fn key in other apps',
      'Lets Kelvo Flow paste the text where your cursor is',
      "Lets Kelvo Flow hear you. macOS hasn't asked yet: click Allow to see its prompt.",
      "Makes English dictation ready the moment you let go of fn, on this Mac only. macOS hasn't asked yet: click Allow to see its prompt.",
      'Set to fn, so macOS types its own transcript while Kelvo Flow records. Change it under Keyboard → Dictation → Shortcut.',
    ]);
    expect(permissionRows(ALL, MACOS_FACTS).map((r) => r.detail).slice(2)).toEqual([
      'Lets Kelvo Flow hear you',
      'Makes English dictation ready the moment you let go of fn, on this Mac only. Without it, dictation is a little slower.',
      'Not using fn',
    ]);
    expect(permissionRows(ALL, LINUX)[0].detail).toBe('Lets Kelvo Flow hear the Right Ctrl key in other apps');
  });
});

describe('what is missing at start', () => {
  it.each<[string, Partial<PermissionReport>, string[], string | null, string | null]>([
    ['nothing', {}, [], null, null],
    ['everything', { input_monitoring: false, accessibility: false, microphone: 'denied' }, ['input', 'accessibility', 'microphone'],
      '⚠️ Allow Kelvo Flow in System Settings → Privacy & Security → Input Monitoring (Fn key in other apps) and Accessibility (pasting) and Microphone, then reopen Kelvo Flow',
      'ListenEvent'],
    ['pasting', { accessibility: false }, ['accessibility'],
      '⚠️ Allow Kelvo Flow in System Settings → Privacy & Security → Accessibility (pasting), then reopen Kelvo Flow', 'Accessibility'],
    ['the microphone only when refused, not while unasked', { microphone: 'not_asked' }, [], null, null],
    ['a refused microphone', { microphone: 'denied', speech: 'denied' }, ['microphone'],
      '⚠️ Allow Kelvo Flow in System Settings → Privacy & Security → Microphone, then reopen Kelvo Flow', 'Microphone'],
    ['nothing, but Apple Dictation on fn', { dictation_on_fn: true }, [],
      '⚠️ Apple Dictation also starts from the fn key: change its shortcut in System Settings → Keyboard → Dictation', null],
    ['Apple Dictation is not named while a permission is missing', { dictation_on_fn: true, input_monitoring: false }, ['input'],
      '⚠️ Allow Kelvo Flow in System Settings → Privacy & Security → Input Monitoring (Fn key in other apps), then reopen Kelvo Flow', 'ListenEvent'],
  ])('on macOS: %s', (_what, patch, missing, status, pane) => {
    const r = report(patch);
    expect(missingPermissions(r)).toEqual(missing);
    expect(startWarning(r, MACOS_FACTS)).toEqual({ status, pane });
  });

  it.each<[string, Partial<PermissionReport>, string | null, string | null]>([
    ['nothing', { speech: 'denied' }, null, null],
    ['the key and pasting: no settings page to open', { input_monitoring: false, accessibility: false },
      "⚠️ Kelvo Flow can't use the Right Ctrl key in other apps and pasting in this desktop session. Once that's fixed, reopen Kelvo Flow", null],
    ['the microphone', { input_monitoring: false, microphone: 'denied' },
      "⚠️ Kelvo Flow can't use the Right Ctrl key in other apps and the microphone in this desktop session. Once that's fixed, reopen Kelvo Flow", 'Microphone'],
    ['Apple Dictation does not exist here', { dictation_on_fn: true }, null, null],
  ])('on Linux: %s', (_what, patch, status, pane) => {
    expect(startWarning(report(patch), LINUX)).toEqual({ status, pane });
  });
});

describe('the start request', () => {
  const missing = report({ input_monitoring: false, accessibility: false });
  async function start(entries: Record<string, string>, answer: () => unknown = () => missing, os: 'macos' | 'linux' = 'macos') {
    const bridge = new FakeBridge();
    bridge
      .answer('account_status', () => ({ signed_in: false, email: '', user_id: '', first_name: '', last_name: '' }))
      .answer('debug_log', () => null)
      .answer('platform_info', () => ({ os, dictation_key: os === 'linux' ? 'Right Ctrl' : 'fn' }))
      .answer('permission_status', answer)
      .answer('open_privacy_settings', () => null);
    const app = await startMainApplication({
      storage: new MemoryStorage(entries), session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => 1_773_484_200_000,
    });
    await settle();
    return { app, bridge };
  }
  const DONE = { kelvo_welcome_done: '1', kelvo_whats_new_seen: '1.3.7' };

  it('asks for what is missing, warns on the status line and opens the first pane', async () => {
    const { app, bridge } = await start(DONE);
    expect(bridge.callsOf('permission_status')).toEqual([{ request: true }]);
    expect(app.current().core.get().permissions).toEqual(missing);
    expect(app.flow.view.get().statusText).toBe(
      '⚠️ Allow Kelvo Flow in System Settings → Privacy & Security → Input Monitoring (Fn key in other apps) and Accessibility (pasting), then reopen Kelvo Flow',
    );
    expect(app.toast.get()).toBe(app.flow.view.get().statusText);
    expect(bridge.callsOf('open_privacy_settings')).toEqual([{ pane: 'ListenEvent' }]);
    app.stop();
  });

  it('while the welcome setup is open only reads, without a warning or a pane', async () => {
    const { app, bridge } = await start({});
    expect(app.welcomeOpen.get()).toBe(true);
    expect(bridge.callsOf('permission_status')).toEqual([{ request: false }]);
    expect(app.current().core.get().permissions).toEqual(missing);
    expect(app.flow.view.get().statusText.startsWith('⚠️')).toBe(false);
    expect(bridge.callsOf('open_privacy_settings')).toEqual([]);
    app.stop();
  });

  it('words the warning for the platform the core reports', async () => {
    const { app, bridge } = await start(DONE, () => report({ microphone: 'denied' }), 'linux');
    expect(app.flow.view.get().statusText).toBe(
      "⚠️ Kelvo Flow can't use the microphone in this desktop session. Once that's fixed, reopen Kelvo Flow",
    );
    expect(bridge.callsOf('open_privacy_settings')).toEqual([{ pane: 'Microphone' }]);
    app.stop();
  });

  it('logs a failed reading and keeps the state empty', async () => {
    const { app, bridge } = await start(DONE, () => {
      throw 'not_available: permission_status';
    });
    expect(app.current().core.get().permissions).toBeNull();
    expect(bridge.callsOf('debug_log').map((a) => a.message)).toContain('permissions not read: not_available: permission_status');
    app.stop();
  });

  it('drops an answer that arrives after the account space changed', async () => {
    let release: (v: unknown) => void = () => undefined;
    const held = new Promise((resolve) => (release = resolve));
    const { app, bridge } = await start(DONE, () => held);
    bridge.answer('permission_status', () => ALL);
    app.signedOut();
    await settle();
    release(missing);
    await settle();
    expect(bridge.callsOf('permission_status')).toEqual([{ request: true }, { request: false }]);
    expect(app.current().core.get().permissions).toEqual(ALL);
    expect(bridge.callsOf('open_privacy_settings')).toEqual([]);
    app.stop();
  });

  it('reads again on the system watch, and a row button keeps the answer it brings', async () => {
    const { app, bridge } = await start(DONE);
    bridge.answer('permission_status', () => ALL);
    bridge.emit('system-watch', { input_monitoring: true, accessibility: true, secure_input_app: null });
    await settle();
    expect(bridge.callsOf('permission_status').slice(-1)[0]).toEqual({ request: false });
    expect(app.current().core.get().permissions).toEqual(ALL);

    const st = app.current();
    const set = (p: PermissionReport) => st.core.set((c) => ({ ...c, permissions: p }));
    bridge.answer('request_permission', () => report({ speech: 'denied' }));
    await runPermissionAction(bridge.invoke, { kind: 'requestSpeech' }, app.refreshPermissions, set, () => undefined);
    expect(bridge.callsOf('request_permission')).toEqual([{ kind: 'speech' }]);
    expect(st.core.get().permissions?.speech).toBe('denied');

    bridge.answer('request_microphone', () => null).answer('permission_status', () => report({ microphone: 'denied' }));
    await runPermissionAction(bridge.invoke, { kind: 'requestMicrophone' }, app.refreshPermissions, set, () => undefined);
    expect(st.core.get().permissions?.microphone).toBe('denied');
    app.stop();
  });
});
