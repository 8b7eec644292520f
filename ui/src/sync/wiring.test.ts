import { afterEach, describe, expect, it, vi } from 'vitest';
import { startMainApplication } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';

const SIGNED_IN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: '' };

function setUp() {
  const storage = new MemoryStorage({ kelvo_welcome_done: '1' });
  const bridge = new FakeBridge();
  let held: Array<(v: unknown) => void> = [];
  bridge
    .answer('account_status', () => SIGNED_IN)
    .answer('debug_log', () => null)
    .answer('save_smart_folder_doc', () => '/p')
    .answer('kelvo_sync_ready', () => true)
    .answer('kelvo_sync_changes', () => ({ changes: [], cursor: '3.0', more: false }))
    .answer('kelvo_sync_push', () => new Promise((resolve) => held.push(resolve)));
  const start = () =>
    startMainApplication({ storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => Date.now(), locale: 'en-GB' });
  return { storage, bridge, start, release: (answer: unknown) => { for (const r of held) r(answer); held = []; } };
}

afterEach(() => vi.useRealTimers());

describe('sync in the application', () => {
  it('runs once offered, 300 ms after a folder switch, and drops what answers after sign-out', async () => {
    vi.useFakeTimers();
    const { storage, bridge, start, release } = setUp();
    const app = await start();
    await vi.advanceTimersByTimeAsync(0);
    await settle();
    expect(bridge.callsOf('kelvo_sync_changes')).toHaveLength(1);
    expect(app.shell.get().sync.status.get().kind).toBe('idle');
    expect(storage.json('kelvo_sync@acct:u1')).toMatchObject({ cursor: '3.0' });

    app.current().folders.setFolderSync('work', true);
    await vi.advanceTimersByTimeAsync(299);
    expect(bridge.callsOf('kelvo_sync_push')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.callsOf('kelvo_sync_push')).toHaveLength(1);
    const engine = app.shell.get().sync;

    app.signedOut();
    const id = (bridge.callsOf('kelvo_sync_push')[0].changes as Array<{ id: string }>)[0].id;
    release({ accepted: [{ id, rev: 1 }] });
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.status.get().kind).toBe('working');
    expect(app.shell.get().sync.status.get()).toEqual({ kind: 'off' });
    expect(storage.json('kelvo_sync@acct:u1')).toMatchObject({ known: {} });
    expect(bridge.callsOf('debug_log').map((a) => a.message)).toContain('sync: answer for an earlier account space dropped');
    app.stop();
  });
});
