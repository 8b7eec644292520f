// The page's sync driver for one account space: when runs happen, one run at a time, pulls
// page by page, pushes in batches, and the status. Every answer is dropped when the space it
// was asked for is no longer the page's.
import type { Invoke } from '../bridge/commands';
import type { Folder } from '../data/records';
import { isRecord, isString } from '../data/storage';
import type { Timers } from '../flow/timeLimits';
import { createStore, type Store } from '../state/store';
import { applyPulled, applyPushAnswer, type ApplyContext } from './apply';
import { computeChanges, giveIds, pendingCounts } from './changes';
import { errorCode } from '../bridge/reply';
import { problemOf, type SyncStatus } from './status';
import { emptySyncState, type SyncState } from './syncState';

export const SYNC_LIMITS = {
  pullPages: 200,
  pushesPerRun: 10,
  intervalMs: 300_000,
  readyMaxAgeMs: 300_000,
  focusRunGapMs: 30_000,
  afterEditMs: 2000,
};

export interface SyncFolders {
  smartFolders: Store<Folder[]>;
  // Stores the list, writing documents and trashing removed folders.
  replaceFolders(next: Folder[]): void;
  setFolderSync(id: string, on: boolean): void;
}

export interface SyncEngineDeps {
  invoke: Invoke;
  log: (message: string) => void;
  now: () => number;
  timers: Timers;
  uuid: () => string;
  suffix: () => string;
  machine: () => string;
  locale?: string;
  folders: SyncFolders;
  state: Store<SyncState>;
  live: Store<boolean>;
  explained: Store<boolean>;
  signedIn: boolean;
  // False once the page shows another account space.
  current: () => boolean;
  visible: () => boolean;
}

export interface SyncEngine {
  live: Store<boolean>;
  status: Store<SyncStatus>;
  pending: Store<Record<string, number>>;
  signedIn: boolean;
  needsIntro(): boolean;
  introShown(): void;
  // Whether this folder is the only one that syncs.
  isLastSynced(folderId: string): boolean;
  // Whether anything was ever exchanged for this folder (any folder without an id).
  everSynced(folderId?: string): boolean;
  setFolderSync(folderId: string, on: boolean): void;
  erase(): Promise<boolean>;
  request(delayMs: number): void;
  run(): Promise<void>;
  onFocus(): void;
  onOnline(): void;
  stop(): void;
}

class Stale extends Error {}

interface Counts {
  notes?: number;
  bytes?: number;
  limit?: number;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

export function createSyncEngine(deps: SyncEngineDeps): SyncEngine {
  const possible = () => deps.live.get() && deps.signedIn;
  const status = createStore<SyncStatus>({ kind: 'off' });
  const pending = createStore<Record<string, number>>({});
  let stopped = false;
  let running = false;
  let queued = false;
  let lastRunStart = -Infinity;
  let lastReadyCheck = deps.now();
  let interval: unknown = null;
  let requestTimer: unknown = null;
  let editTimer: unknown = null;

  const alive = () => !stopped && deps.current();
  const check = () => {
    if (!alive()) throw new Stale();
  };
  const ctx = (): ApplyContext => ({ now: deps.now(), uuid: deps.uuid, suffix: deps.suffix, machine: deps.machine(), locale: deps.locale });

  const refreshPending = () => pending.set(pendingCounts(deps.folders.smartFolders.get(), deps.state.get(), deps.now()));

  async function askReady(): Promise<void> {
    lastReadyCheck = deps.now();
    try {
      const ready = await deps.invoke('kelvo_sync_ready', {});
      if (alive()) deps.live.set(ready === true);
    } catch (error) {
      deps.log(`sync: readiness not known: ${errorCode(error)}`);
    }
  }

  async function pull(): Promise<Counts> {
    let reset = false;
    let liveFolders = 0;
    let counts: Counts = {};
    for (let page = 0; page < SYNC_LIMITS.pullPages; page++) {
      let answer: unknown;
      try {
        answer = await deps.invoke('kelvo_sync_changes', { since: deps.state.get().cursor });
        check();
      } catch (error) {
        if (error instanceof Stale || errorCode(error) !== 'sync_reset' || reset) throw error;
        check();
        reset = true;
        deps.log('sync: the server lost its history; pulling everything again');
        deps.state.set((s) => ({ ...s, cursor: null, known: {} }));
        page = -1;
        continue;
      }
      if (!isRecord(answer) || (answer.changes !== undefined && !Array.isArray(answer.changes))) throw new Error('failed: unreadable page of changes');
      const applied = applyPulled(deps.folders.smartFolders.get(), deps.state.get(), (answer.changes as unknown[] | undefined) ?? [], ctx());
      liveFolders += applied.liveFolders;
      if (applied.conflictCopies > 0) deps.log(`sync: ${applied.conflictCopies} conflict copies made`);
      if (applied.folders !== deps.folders.smartFolders.get()) deps.folders.replaceFolders(applied.folders);
      const cursor = isString(answer.cursor) ? answer.cursor : deps.state.get().cursor;
      deps.state.set({ ...applied.state, cursor });
      counts = { notes: num(answer.notes), bytes: num(answer.bytes), limit: isRecord(answer.limits) ? num(answer.limits.bytes) : undefined };
      if (answer.more !== true) break;
    }
    if (reset && liveFolders === 0) {
      const list = deps.folders.smartFolders.get();
      if (list.some((f) => f.sync)) {
        deps.log('sync: the server has no folder; sync switched off for every folder');
        deps.folders.replaceFolders(list.map((f) => (f.sync ? { ...f, sync: false } : f)));
      }
    }
    return counts;
  }

  // Pushes until nothing is left, at most 10 times. Answers whether one push went through, and the problem if any.
  async function pushAll(): Promise<{ pushed: boolean; problem: SyncStatus | null }> {
    let pushed = false;
    for (let pass = 0; pass < SYNC_LIMITS.pushesPerRun; pass++) {
      const withIds = giveIds(deps.folders.smartFolders.get(), deps.uuid);
      if (withIds !== deps.folders.smartFolders.get()) deps.folders.smartFolders.set(withIds);
      const sent = computeChanges(withIds, deps.state.get(), deps.now());
      if (sent.length === 0) break;
      let answer: unknown;
      try {
        answer = await deps.invoke('kelvo_sync_push', { changes: sent.map((s) => s.change) });
      } catch (error) {
        check();
        deps.log(`sync: push of ${sent.length} failed: ${errorCode(error)}`);
        return { pushed, problem: problemOf(error) };
      }
      check();
      const applied = applyPushAnswer(deps.folders.smartFolders.get(), deps.state.get(), sent, answer, ctx());
      if (applied.conflictCopies > 0) deps.log(`sync: ${applied.conflictCopies} conflict copies made`);
      if (applied.folders !== deps.folders.smartFolders.get()) deps.folders.replaceFolders(applied.folders);
      deps.state.set(applied.state);
      pushed = true;
      if (applied.state.full) {
        deps.log('sync: the server is full; new notes stay here');
        return { pushed, problem: { kind: 'problem', problem: 'full' } };
      }
    }
    return { pushed, problem: null };
  }

  async function runOnce(): Promise<void> {
    status.set({ kind: 'working' });
    let counts: Counts;
    try {
      counts = await pull();
      const { pushed, problem } = await pushAll();
      if (pushed) counts = await pull();
      if (problem) {
        status.set(problem);
        return;
      }
    } catch (error) {
      if (error instanceof Stale) {
        deps.log('sync: answer for an earlier account space dropped');
        return;
      }
      deps.log(`sync: run failed: ${errorCode(error)}`);
      status.set(problemOf(error));
      if (errorCode(error) === 'sync_unavailable') void askReady();
      return;
    }
    status.set(deps.state.get().full ? { kind: 'problem', problem: 'full' } : { kind: 'idle', at: deps.now(), ...counts });
  }

  async function run(): Promise<void> {
    if (!alive() || !possible()) return;
    if (running) {
      queued = true;
      return;
    }
    running = true;
    lastRunStart = deps.now();
    try {
      await runOnce();
    } finally {
      running = false;
      refreshPending();
      if (queued && alive()) {
        queued = false;
        void run();
      }
    }
  }

  function clear(handle: unknown, kind: 'timeout' | 'interval'): null {
    if (handle !== null) {
      if (kind === 'timeout') deps.timers.clearTimeout(handle);
      else deps.timers.clearInterval(handle);
    }
    return null;
  }

  function request(delayMs: number): void {
    requestTimer = clear(requestTimer, 'timeout');
    requestTimer = deps.timers.setTimeout(() => {
      requestTimer = null;
      void run();
    }, delayMs);
  }

  function onFoldersChanged(): void {
    refreshPending();
    armEditTimer();
  }

  function armEditTimer(): void {
    editTimer = clear(editTimer, 'timeout');
    editTimer = deps.timers.setTimeout(() => {
      editTimer = null;
      const list = deps.folders.smartFolders.get();
      const involved = list.some((f) => f.sync) || Object.keys(deps.state.get().known).length > 0;
      if (!involved) return;
      // An edit made during a run is looked at again once the run had time to end.
      if (running) {
        armEditTimer();
        return;
      }
      const withIds = giveIds(list, () => 'new');
      if (withIds !== list || computeChanges(list, deps.state.get(), deps.now()).length > 0) void run();
    }, SYNC_LIMITS.afterEditMs);
  }

  // Runs at once and every five minutes while possible; off otherwise.
  function onPossibility(): void {
    interval = clear(interval, 'interval');
    if (!possible()) {
      status.set({ kind: 'off' });
      return;
    }
    interval = deps.timers.setInterval(() => {
      if (deps.visible()) void run();
    }, SYNC_LIMITS.intervalMs);
    void run();
  }

  const unsubscribe = [
    deps.folders.smartFolders.subscribe(onFoldersChanged),
    deps.state.subscribe(refreshPending),
    deps.live.subscribe(onPossibility),
  ];
  refreshPending();
  onPossibility();

  return {
    live: deps.live,
    status,
    pending,
    signedIn: deps.signedIn,
    needsIntro: () => !deps.explained.get(),
    introShown: () => deps.explained.set(true),
    isLastSynced(folderId) {
      const syncing = deps.folders.smartFolders.get().filter((f) => f.sync);
      return syncing.length === 1 && syncing[0].id === folderId;
    },
    everSynced(folderId) {
      const known = deps.state.get().known;
      if (folderId === undefined) return Object.keys(known).length > 0;
      const folder = deps.folders.smartFolders.get().find((f) => f.id === folderId);
      return folder?.syncId !== undefined && known[folder.syncId.toLowerCase()] !== undefined;
    },
    setFolderSync: (folderId, on) => deps.folders.setFolderSync(folderId, on),
    async erase() {
      try {
        await deps.invoke('kelvo_sync_erase', {});
      } catch (error) {
        deps.log(`sync: erase failed: ${errorCode(error)}`);
        return false;
      }
      if (!alive()) {
        deps.log('sync: answer for an earlier account space dropped');
        return false;
      }
      const list = deps.folders.smartFolders.get();
      if (list.some((f) => f.sync)) deps.folders.replaceFolders(list.map((f) => (f.sync ? { ...f, sync: false } : f)));
      deps.state.set(emptySyncState());
      status.set({ kind: 'idle', at: deps.now(), notes: 0, bytes: 0 });
      return true;
    },
    request,
    run,
    onFocus() {
      if (!alive()) return;
      if (deps.now() - lastReadyCheck > SYNC_LIMITS.readyMaxAgeMs) void askReady();
      if (deps.now() - lastRunStart > SYNC_LIMITS.focusRunGapMs) void run();
    },
    onOnline: () => void run(),
    stop() {
      stopped = true;
      for (const off of unsubscribe) off();
      interval = clear(interval, 'interval');
      requestTimer = clear(requestTimer, 'timeout');
      editTimer = clear(editTimer, 'timeout');
    },
  };
}
