import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Folder, FolderNote } from '../data/records';
import { GLOBAL_TIMERS } from '../flow/timeLimits';
import { createStore } from '../state/store';
import { FakeBridge, settle } from '../testing/fakes';
import { createSyncEngine, type SyncEngine } from './engine';
import { emptySyncState, type SyncState } from './syncState';

const NOW = new Date(2026, 2, 14, 10, 30).getTime();

const note = (i: number): FolderNote => ({
  id: `entry-${i}`, timestamp: '09:00', createdAt: '2026-03-14T09:00:00.000Z', rawText: `n${i}`, polishedText: `Note ${i}`, subject: '', priority: 'Normal', completed: false,
});

function harness(folders: Folder[], options: { live?: boolean; signedIn?: boolean } = {}) {
  const bridge = new FakeBridge();
  const list = createStore(folders);
  const state = createStore<SyncState>(emptySyncState());
  const live = createStore(false);
  const logged: string[] = [];
  const replaced: Folder[][] = [];
  let current = true;
  let n = 0;
  const pushes = () => bridge.callsOf('kelvo_sync_push').map((a) => (a.changes as unknown[]).length);
  const make = (): SyncEngine =>
    createSyncEngine({
      invoke: bridge.invoke,
      log: (m) => logged.push(m),
      now: () => Date.now(),
      timers: GLOBAL_TIMERS,
      uuid: () => `00000000-0000-4000-8000-${String(++n).padStart(12, '0')}`,
      suffix: () => 'zzzzz',
      machine: () => 'Mac',
      folders: {
        smartFolders: list,
        replaceFolders: (next) => {
          replaced.push(next);
          list.set(next);
        },
        setFolderSync: (id, on) => list.set((l) => l.map((f) => (f.id === id ? { ...f, sync: on } : f))),
      },
      state,
      live,
      explained: createStore(false),
      signedIn: options.signedIn ?? true,
      current: () => current,
      visible: () => true,
    });
  // Every push is accepted at a new revision unless a test answers otherwise.
  let rev = 0;
  bridge
    .answer('kelvo_sync_changes', () => ({ changes: [], cursor: '7.1', more: false, notes: 3, bytes: 2048, limits: { bytes: 26_214_400 } }))
    .answer('kelvo_sync_push', (a) => ({ accepted: (a.changes as Array<{ id: string }>).map((c) => ({ id: c.id, rev: ++rev })) }))
    .answer('kelvo_sync_ready', () => true)
    .answer('kelvo_sync_erase', () => ({ ok: true }));
  return { bridge, list, state, live, logged, replaced, pushes, make, leave: () => (current = false) };
}

const synced = (entries: FolderNote[]): Folder => ({ id: 'work', name: 'Work', description: '', createdAt: 'Today', entries, sync: true });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('sync runs', () => {
  it('is off until offered; then pulls, gives ids, pushes 200 then 50, pulls again and goes idle', async () => {
    const h = harness([synced(Array.from({ length: 249 }, (_, i) => note(i)))]);
    const engine = h.make();
    expect(engine.status.get()).toEqual({ kind: 'off' });
    expect(engine.pending.get()).toEqual({ work: 250 });
    h.live.set(true);
    await settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.calls.map((c) => c.cmd)).toEqual(['kelvo_sync_changes', 'kelvo_sync_push', 'kelvo_sync_push', 'kelvo_sync_changes']);
    expect(h.pushes()).toEqual([200, 50]);
    expect(h.bridge.callsOf('kelvo_sync_changes').map((a) => a.since)).toEqual([null, '7.1']);
    expect(h.list.get()[0].syncId).toBeDefined();
    expect(Object.keys(h.state.get().known)).toHaveLength(250);
    expect(engine.status.get()).toEqual({ kind: 'idle', at: NOW, notes: 3, bytes: 2048, limit: 26_214_400 });
    expect(engine.pending.get()).toEqual({});
    engine.stop();
  });

  it('keeps a failed push for the next run, with a log line, and loses nothing', async () => {
    const h = harness([synced([note(1)])]);
    h.bridge.answer('kelvo_sync_push', () => Promise.reject('no_internet: offline'));
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.status.get()).toEqual({ kind: 'problem', problem: 'offline' });
    expect(h.logged).toContain('sync: push of 2 failed: no_internet');
    expect(h.state.get().known).toEqual({});
    expect(engine.pending.get()).toEqual({ work: 2 });
    h.bridge.answer('kelvo_sync_push', (a) => ({ accepted: (a.changes as Array<{ id: string }>).map((c) => ({ id: c.id, rev: 1 })) }));
    await vi.advanceTimersByTimeAsync(300_000);
    expect(h.bridge.callsOf('kelvo_sync_push')[1]).toEqual(h.bridge.callsOf('kelvo_sync_push')[0]);
    expect(engine.status.get().kind).toBe('idle');
    engine.stop();
  });

  it('drops an answer that arrives after the account space changed', async () => {
    const h = harness([synced([note(1)])]);
    let answerPush: (v: unknown) => void = () => undefined;
    h.bridge.answer('kelvo_sync_push', () => new Promise((resolve) => (answerPush = resolve)));
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    const before = h.state.get();
    h.leave();
    answerPush({ accepted: [{ id: h.list.get()[0].syncId, rev: 1 }] });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.state.get()).toBe(before);
    expect(engine.status.get()).toEqual({ kind: 'working' });
    expect(h.logged).toContain('sync: answer for an earlier account space dropped');
    expect(h.bridge.callsOf('kelvo_sync_changes')).toHaveLength(1);
    engine.stop();
  });

  it('queues one run during a run, never more, and never overlaps', async () => {
    const h = harness([synced([])]);
    let release: (v: unknown) => void = () => undefined;
    h.bridge.answer('kelvo_sync_changes', () => new Promise((resolve) => (release = resolve)));
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    void engine.run();
    void engine.run();
    engine.onOnline();
    expect(h.bridge.callsOf('kelvo_sync_changes')).toHaveLength(1);
    h.bridge.answer('kelvo_sync_changes', () => ({ changes: [] }));
    release({ changes: [] });
    await vi.advanceTimersByTimeAsync(0);
    // First run: pull, push of the folder, pull; the queued one: one pull.
    expect(h.bridge.calls.map((c) => c.cmd)).toEqual(['kelvo_sync_changes', 'kelvo_sync_push', 'kelvo_sync_changes', 'kelvo_sync_changes']);
    engine.stop();
  });

  it('after "sync_reset" pulls everything once from nothing; no folder there switches sync off here', async () => {
    const h = harness([synced([note(1)])]);
    h.state.set({ cursor: '5.5', known: { gone: { kind: 'note', rev: 3, hash: 'x', folder: 'f' } }, full: false });
    let first = true;
    h.bridge.answer('kelvo_sync_changes', () => {
      if (first) {
        first = false;
        return Promise.reject('sync_reset: history lost');
      }
      return { changes: [], cursor: '1.0' };
    });
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.callsOf('kelvo_sync_changes').map((a) => a.since)).toEqual(['5.5', null]);
    expect(h.list.get()[0].sync).toBe(false);
    expect(h.state.get()).toEqual({ cursor: '1.0', known: {}, full: false });
    expect(h.bridge.callsOf('kelvo_sync_push')).toEqual([]);
    expect(engine.status.get().kind).toBe('idle');
    engine.stop();
  });

  it('a failed pull keeps folders and cursor; "sync_unavailable" asks whether sync is offered again', async () => {
    const h = harness([synced([])]);
    h.state.set({ ...emptySyncState(), cursor: '2.0' });
    h.bridge.answer('kelvo_sync_changes', () => Promise.reject('sync_unavailable: paused'));
    h.bridge.answer('kelvo_sync_ready', () => false);
    const engine = h.make();
    const folders = h.list.get();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.list.get()).toBe(folders);
    expect(h.state.get().cursor).toBe('2.0');
    expect(h.logged).toContain('sync: run failed: sync_unavailable');
    expect(h.bridge.callsOf('kelvo_sync_ready')).toHaveLength(1);
    expect(h.live.get()).toBe(false);
    expect(engine.status.get()).toEqual({ kind: 'off' });
    engine.stop();
  });

  it('"sync_full" shows full until a later push is taken without it', async () => {
    const h = harness([synced([note(1)])]);
    h.bridge.answer('kelvo_sync_push', (a) => {
      const changes = a.changes as Array<{ id: string; kind: string }>;
      return { accepted: changes.filter((c) => c.kind === 'folder').map((c) => ({ id: c.id, rev: 1 })), rejected: changes.filter((c) => c.kind === 'note').map((c) => ({ id: c.id, code: 'sync_full' })) };
    });
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.status.get()).toEqual({ kind: 'problem', problem: 'full' });
    expect(h.pushes()).toEqual([2]);
    h.bridge.answer('kelvo_sync_push', (a) => ({ accepted: (a.changes as Array<{ id: string }>).map((c) => ({ id: c.id, rev: 2 })) }));
    await vi.advanceTimersByTimeAsync(300_000);
    expect(h.pushes()).toEqual([2, 1]);
    expect(engine.status.get().kind).toBe('idle');
    engine.stop();
  });

  it('runs 300 ms after a folder switch, and 2000 ms after the last edit when something waits', async () => {
    const h = harness([synced([]), { ...synced([]), id: 'home', name: 'Home', sync: false }]);
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    const calls = () => h.bridge.callsOf('kelvo_sync_changes').length;
    expect(calls()).toBe(2);
    engine.setFolderSync('home', true);
    engine.request(300);
    await vi.advanceTimersByTimeAsync(299);
    expect(calls()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls()).toBe(4);
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls()).toBe(4);
    h.list.set((l) => [{ ...l[0], entries: [note(1)] }, l[1]]);
    await vi.advanceTimersByTimeAsync(1000);
    h.list.set((l) => [{ ...l[0], entries: [note(1), note(2)] }, l[1]]);
    await vi.advanceTimersByTimeAsync(1999);
    expect(calls()).toBe(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls()).toBe(6);
    expect(h.pushes()[h.pushes().length - 1]).toBe(2);

    // An edit made while a run waits on its last pull is sent once the run ends.
    let release: (v: unknown) => void = () => undefined;
    let pulls = 0;
    h.bridge.answer('kelvo_sync_changes', () => (++pulls === 2 ? new Promise((resolve) => (release = resolve)) : { changes: [] }));
    h.list.set((l) => [{ ...l[0], entries: [note(3), ...l[0].entries] }, l[1]]);
    await vi.advanceTimersByTimeAsync(2000);
    const pushesBefore = h.pushes().length;
    expect(pulls).toBe(2);
    h.list.set((l) => [{ ...l[0], entries: [note(4), ...l[0].entries] }, l[1]]);
    await vi.advanceTimersByTimeAsync(2000);
    release({ changes: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.pushes().length).toBe(pushesBefore);
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.pushes().length).toBe(pushesBefore + 1);
    engine.stop();
  });

  it('on focus asks readiness after five minutes and runs when the last run is 30 s old', async () => {
    const h = harness([synced([])]);
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    const runs = () => h.bridge.callsOf('kelvo_sync_changes').length;
    const before = runs();
    engine.onFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect(runs()).toBe(before);
    vi.setSystemTime(NOW + 30_001);
    engine.onFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect(runs()).toBe(before + 1);
    expect(h.bridge.callsOf('kelvo_sync_ready')).toHaveLength(0);
    vi.setSystemTime(NOW + 300_001);
    engine.onFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.callsOf('kelvo_sync_ready')).toHaveLength(1);
    engine.stop();
  });

  it('does nothing signed out', async () => {
    const h = harness([synced([note(1)])], { signedIn: false });
    const engine = h.make();
    h.live.set(true);
    await engine.run();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(h.bridge.calls).toEqual([]);
    expect(engine.status.get()).toEqual({ kind: 'off' });
    engine.stop();
  });
});

describe('erasing', () => {
  it.each([
    ['succeeds: every flag off, nothing known, idle with 0', () => ({}), true],
    ['fails: nothing changes', () => Promise.reject('no_internet'), false],
  ])('%s', async (_label, answer, ok) => {
    const h = harness([synced([note(1)])]);
    const engine = h.make();
    h.live.set(true);
    await vi.advanceTimersByTimeAsync(0);
    const known = h.state.get();
    h.bridge.answer('kelvo_sync_erase', answer);
    expect(await engine.erase()).toBe(ok);
    if (ok) {
      expect(h.list.get()[0].sync).toBe(false);
      expect(h.state.get()).toEqual(emptySyncState());
      expect(engine.status.get()).toEqual({ kind: 'idle', at: NOW, notes: 0, bytes: 0 });
    } else {
      expect(h.list.get()[0].sync).toBe(true);
      expect(h.state.get()).toBe(known);
      expect(h.logged).toContain('sync: erase failed: no_internet');
    }
    engine.stop();
  });
});
