import { describe, expect, it } from 'vitest';
import type { PermissionReport } from '../bridge/commands';
import type { Timers } from '../flow/timeLimits';
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { startMainApplication } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';
import { createWelcomeController } from './welcomeController';

const NOTHING: PermissionReport = { accessibility: false, input_monitoring: false, microphone: 'not_asked', speech: 'not_asked', dictation_on_fn: false };

// Timers the test moves by hand.
function manualTimers() {
  let now = 0;
  let next = 1;
  const due = new Map<number, { at: number; run: () => void; every: number | null }>();
  const timers: Timers = {
    setTimeout: (run, ms) => (due.set(next, { at: now + ms, run, every: null }), next++),
    clearTimeout: (h) => void due.delete(h as number),
    setInterval: (run, ms) => (due.set(next, { at: now + ms, run, every: ms }), next++),
    clearInterval: (h) => void due.delete(h as number),
  };
  return {
    timers,
    pending: () => due.size,
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const [id, t] = [...due].filter(([, x]) => x.at <= end).sort((a, b) => a[1].at - b[1].at)[0] ?? [];
        if (!t || id === undefined) break;
        now = t.at;
        if (t.every === null) due.delete(id);
        else t.at += t.every;
        t.run();
      }
      now = end;
    },
  };
}

async function setUp(entries: Record<string, string> = {}, platform: PlatformFacts = MACOS_FACTS) {
  const storage = new MemoryStorage({ kelvo_whats_new_seen: '1.3.7', ...entries });
  const bridge = new FakeBridge();
  let permissions = NOTHING;
  bridge
    .answer('account_status', () => ({ signed_in: false }))
    .answer('debug_log', () => null)
    .answer('permission_status', () => permissions)
    .answer('request_permission', (args) => (args.kind === 'microphone' ? (permissions = { ...permissions, microphone: 'allowed' }) : permissions))
    .answer('open_privacy_settings', () => null);
  const app = await startMainApplication({
    storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => 1_773_484_200_000, locale: 'en-GB',
  });
  await settle();
  const clock = manualTimers();
  const welcome = createWelcomeController(app, clock.timers, () => platform);
  return { app, bridge, storage, clock, welcome, grant: (p: Partial<PermissionReport>) => (permissions = { ...permissions, ...p }) };
}

const reads = (bridge: FakeBridge) => bridge.callsOf('permission_status').length;

describe('the open welcome setup', () => {
  it('reads the permissions every 1500 ms while an unfinished permission step shows, and stops once it is done', async () => {
    const { bridge, clock, welcome, grant } = await setUp({ kelvo_welcome_step: 'accessibility' });
    welcome.update(false);
    const before = reads(bridge);
    clock.advance(1499);
    expect(reads(bridge)).toBe(before);
    clock.advance(1);
    expect(reads(bridge)).toBe(before + 1);
    clock.advance(3000);
    expect(reads(bridge)).toBe(before + 3);

    grant({ accessibility: true });
    clock.advance(1500);
    await settle();
    expect(clock.pending()).toBe(0);
    clock.advance(6000);
    expect(reads(bridge)).toBe(before + 4);
    welcome.stop();
  });

  it('reads nothing on the other steps, nor once the setup is closed', async () => {
    const { app, bridge, clock, welcome } = await setUp();
    welcome.update(false);
    clock.advance(6000);
    expect(clock.pending()).toBe(0);
    welcome.go('microphone');
    expect(clock.pending()).toBe(1);
    app.finishWelcome();
    expect(clock.pending()).toBe(0);
    expect(reads(bridge)).toBe(1);
    welcome.stop();
  });

  it('asks for pasting at once and opens its pane 600 ms later', async () => {
    const { bridge, clock, welcome } = await setUp({ kelvo_welcome_step: 'accessibility' });
    welcome.run({ kind: 'allow', permission: 'accessibility', pane: 'Accessibility' });
    expect(bridge.callsOf('request_permission')).toEqual([{ kind: 'accessibility' }]);
    clock.advance(599);
    expect(bridge.callsOf('open_privacy_settings')).toEqual([]);
    clock.advance(1);
    expect(bridge.callsOf('open_privacy_settings')).toEqual([{ pane: 'Accessibility' }]);
    welcome.stop();
  });

  it('takes the request\'s answer as the permissions, and opens no pane once closed', async () => {
    const { app, bridge, clock, welcome } = await setUp({ kelvo_welcome_step: 'microphone' });
    welcome.run({ kind: 'allow', permission: 'microphone', pane: null });
    await settle();
    expect(app.current().core.get().permissions?.microphone).toBe('allowed');
    welcome.run({ kind: 'allow', permission: 'input_monitoring', pane: 'ListenEvent' });
    welcome.stop();
    clock.advance(1000);
    expect(bridge.callsOf('open_privacy_settings')).toEqual([]);
  });

  it('keeps the step it moves to, and goes back and forth over the shown steps only', async () => {
    const { storage, welcome } = await setUp({ kelvo_welcome_step: 'microphone' }, { os: 'linux', dictationKey: 'Right Ctrl' });
    welcome.next();
    expect([welcome.step.get(), storage.getItem('kelvo_welcome_step')]).toEqual(['accessibility', 'accessibility']);
    welcome.back();
    welcome.back();
    expect(storage.getItem('kelvo_welcome_step')).toBe('account');
    welcome.stop();
  });

  it('finishes: logs, stores that it is done, forgets the step and closes', async () => {
    const { app, bridge, storage, welcome } = await setUp({ kelvo_welcome_step: 'try' });
    welcome.run({ kind: 'finish' });
    await settle();
    expect(bridge.callsOf('debug_log').map((a) => a.message)).toContain('welcome setup: finished');
    expect([storage.getItem('kelvo_welcome_done'), storage.getItem('kelvo_welcome_step'), app.welcomeOpen.get()]).toEqual(['1', null, false]);
    welcome.stop();
  });

  it('counts the try step done only for a text written after it opened', async () => {
    const { app, welcome } = await setUp();
    expect(welcome.facts(false).wroteSinceOpen).toBe(false);
    app.flow.view.set((v) => ({ ...v, isProcessing: true, polishedTranscript: 'Hi Sam,' }));
    expect(welcome.facts(false).wroteSinceOpen).toBe(false);
    app.flow.view.set((v) => ({ ...v, isProcessing: false }));
    expect(welcome.facts(false).wroteSinceOpen).toBe(true);
    welcome.stop();
  });
});
