// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { mount, settled, type Mounted } from '../dialogs/testMount';
import type { PlatformFacts } from '../platform/wording';
import { SettingsDialog } from './SettingsDialog';

const LINUX: PlatformFacts = { os: 'linux', dictationKey: 'Right Ctrl' };
const REPORT = { accessibility: true, input_monitoring: false, microphone: 'not_asked', speech: 'allowed', dictation_on_fn: false };
let m: Mounted | null = null;

afterEach(() => {
  m?.unmount();
  m = null;
});

async function open(section: string, options: Parameters<typeof mount>[1] = {}): Promise<Mounted> {
  m = await mount(SettingsDialog, {
    ...options,
    entries: { kelvo_welcome_done: '1', kelvo_whats_new_seen: '1.3.7', ...options.entries },
    answers: (bridge) => {
      bridge.answer('permission_status', () => REPORT).answer('open_privacy_settings', () => null);
      options.answers?.(bridge);
    },
  });
  act(() => m!.app.current().openSettings(section));
  await settled();
  return m;
}

const rowTexts = (host: HTMLElement) => [...host.querySelectorAll('.settings-row__label')].map((e) => e.textContent);

describe('the Settings sections', () => {
  it('Kelvo Engine asks the service each time it opens and on Check again', async () => {
    let online = false;
    const t = await open('ai', { answers: (b) => b.answer('kelvo_status', () => online) });
    expect(t.bridge.callsOf('kelvo_status')).toHaveLength(1);
    expect(t.host.textContent).toContain("Can't be reached right now, so dictations get a basic clean-up on this Mac");
    expect(t.host.querySelector('.settings-status')?.textContent).toBe('● Offline');
    online = true;
    t.click(t.byText('↻ Check again'));
    await settled();
    expect(t.bridge.callsOf('kelvo_status')).toHaveLength(2);
    expect(t.host.querySelector('.settings-status')?.textContent).toBe('● Connected');
    act(() => t.app.current().settingsSection.set('general'));
    act(() => t.app.current().settingsSection.set('ai'));
    await settled();
    expect(t.bridge.callsOf('kelvo_status')).toHaveLength(3);
  });

  it('Delete history asks with the count, and clears the history and the missed apps', async () => {
    const record = (id: string) => ({ id, timestamp: '09:00', rawText: 'hi', polishedText: 'Hi.', style: 'casual', appName: 'Slack', latencyMs: 900 });
    const t = await open('privacy', { entries: { wf_history: JSON.stringify([record('1'), record('2')]) } });
    const st = t.app.current();
    act(() => st.missedApps.noteMissed('Notes'));
    t.click(t.byText('✕ Delete history'));
    expect(t.host.querySelector('.settings-confirm p')?.textContent).toBe("Delete 2 dictations from this Mac? This can't be undone.");
    t.click(t.byText('Cancel'));
    expect(t.host.querySelector('.settings-confirm')).toBeNull();
    expect(st.history.history.get()).toHaveLength(2);
    t.click(t.byText('✕ Delete history'));
    t.click(t.byText('✕ Delete'));
    expect([st.history.history.get(), st.missedApps.missed.get()]).toEqual([[], []]);
    expect((t.byText('✕ Delete history') as HTMLButtonElement).disabled).toBe(true);
  });

  it('System on macOS dedicates the fn key and shows the result on the status line', async () => {
    const t = await open('system', { answers: (b) => b.answer('fix_macos_fn_key', () => null) });
    expect(rowTexts(t.host)).toContain('Fn / Globe key');
    expect(rowTexts(t.host)).toContain('Apple Dictation shortcut');
    t.click(t.byText('Dedicate to Kelvo Flow'));
    await settled();
    expect(t.bridge.callsOf('fix_macos_fn_key')).toHaveLength(1);
    expect(t.app.toast.get()).toBe('🌐 Fn key dedicated to Kelvo Flow (macOS: Press 🌐 key to: Do Nothing)');
  });

  it('System on Linux leaves out the macOS settings and keeps the microphone row', async () => {
    const t = await open('system', { facts: LINUX });
    expect(rowTexts(t.host)).toEqual([
      'Launch app at login', 'Show the Voice Bar at all times', 'Dictation key', 'Pasting', 'Microphone', 'Dictation sounds',
    ]);
    t.click(t.byText('Allow'));
    await settled();
    expect(t.bridge.callsOf('request_microphone')).toHaveLength(1);
  });

  it('Check again reads the permissions without asking', async () => {
    const t = await open('system');
    const before = t.bridge.callsOf('permission_status').length;
    t.click(t.byText('↻ Check again'));
    await settled();
    expect(t.bridge.callsOf('permission_status').slice(before)).toEqual([{ request: false }]);
  });

  it('Check for updates shows checking, then the answer', async () => {
    let answer: (v: unknown) => void = () => undefined;
    const t = await open('general', {
      answers: (b) => b.answer('update_check', () => new Promise((resolve) => (answer = resolve))),
    });
    t.click(t.byText('↻ Check for updates'));
    const button = t.byText('↻ Checking…') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(t.host.textContent).toContain('Checking for a new version…');
    answer({ phase: 'ready', version: '1.4.0', progress: null, error: null, checked_at: 1 });
    await settled();
    expect(t.host.textContent).toContain('Kelvo Flow 1.4.0 is installed. Restart to start using it.');
    expect(t.byText('Restart to update')).not.toBeNull();
  });

  it('Show again closes Settings and opens the welcome setup', async () => {
    const t = await open('general');
    t.click(t.byText('Show again'));
    expect([t.app.current().page.get(), t.app.welcomeOpen.get(), t.storage.getItem('kelvo_welcome_done')]).toEqual(['dictation', true, null]);
  });
});
