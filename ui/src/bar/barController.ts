// The Voice Bar page's logic, outside any component: the state the main window sends, the live
// text and level, the timer, the stuck watchdog, the notice timer, presses and the buttons'
// actions. The view renders `store` and calls the methods; every command error is dropped.
import { createStore, type Store } from '../state/store';
import { readBarState, resetBarState } from './barState';
import type { Clock, TimerId } from './clock';
import { CommandQueue } from './commandQueue';
import { HitRectReporter, type Rect } from './hitRects';
import { PressTracker, type Point, type PressKind } from './press';
import { noticeDisplayMs, stuckPhase, TICK_MS, WATCHDOG_MS } from './timing';
import { BAR_EVENTS, INITIAL_BAR_STATE, type BarState } from './types';

// Live text kept beyond what the bubble shows is of no use; this bounds a runaway sender.
const MAX_LIVE_TEXT = 4000;

export interface BarView {
  bar: BarState;
  liveText: string;
  level: number;
  // The time the elapsed label is computed from, refreshed while listening.
  now: number;
  // When the page saw the current phase begin.
  phaseStartedAt: number;
  chipsExpanded: boolean;
}

export interface BarDeps {
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  listen: (name: string, handler: (payload: unknown) => void) => () => void;
  emit: (name: string, payload: unknown) => Promise<void>;
  startDragging: () => Promise<void>;
  clock: Clock;
  // False where the bar sits inside another window (the folder page): a moving press
  // must not move that window.
  draggable?: boolean;
}

export class BarController {
  readonly store: Store<BarView>;
  private readonly press: PressTracker;
  private readonly rects: HitRectReporter;
  private unlisten: Array<() => void> = [];
  private tick: TimerId | null = null;
  private watchdog: TimerId | null = null;
  private noticeTimer: { id: TimerId; noticeId: number } | null = null;

  constructor(private readonly deps: BarDeps) {
    const now = deps.clock.now();
    this.store = createStore<BarView>({
      bar: INITIAL_BAR_STATE,
      liveText: '',
      level: 0,
      now,
      phaseStartedAt: now,
      chipsExpanded: false,
    });
    const queue = new CommandQueue((cmd, args) => deps.invoke(cmd, args));
    this.press = new PressTracker({ queue, clock: deps.clock, startDragging: deps.startDragging });
    this.rects = new HitRectReporter((rects) => deps.invoke('set_bar_hit_rects', { rects }));
  }

  start(): void {
    if (this.unlisten.length > 0) return;
    const { listen } = this.deps;
    this.unlisten = [
      listen(BAR_EVENTS.state, (payload) => this.onState(payload)),
      listen('bar-reset', () => this.reset()),
      listen(BAR_EVENTS.liveText, (payload) => {
        if (typeof payload === 'string') this.update({ liveText: payload.slice(-MAX_LIVE_TEXT) });
      }),
      listen('audio-level', (payload) => {
        if (typeof payload === 'number' && Number.isFinite(payload) && payload >= 0) this.update({ level: payload });
      }),
    ];
  }

  stop(): void {
    for (const off of this.unlisten) off();
    this.unlisten = [];
    this.press.up();
    this.syncTimers(INITIAL_BAR_STATE);
  }

  get view(): BarView {
    return this.store.get();
  }

  // --- what the main window sends --------------------------------------------------------

  private onState(payload: unknown): void {
    const next = readBarState(payload);
    if (!next) {
      console.warn('bar: a bar-state that is not a bar state was ignored');
      return;
    }
    const current = this.view;
    const now = this.deps.clock.now();
    const newPhase = next.phase !== current.bar.phase;
    const newNotice = next.phase === 'notice' && next.noticeId !== current.bar.noticeId;
    const foldersChanged = JSON.stringify(next.folders) !== JSON.stringify(current.bar.folders);
    this.update({
      bar: next,
      liveText: next.phase === 'listening' ? current.liveText : '',
      now: next.phase === 'listening' ? now : current.now,
      phaseStartedAt: newPhase || newNotice ? now : current.phaseStartedAt,
      chipsExpanded: foldersChanged ? false : current.chipsExpanded,
    });
  }

  private reset(): void {
    this.update({
      bar: resetBarState(this.view.bar),
      liveText: '',
      level: 0,
      phaseStartedAt: this.deps.clock.now(),
      chipsExpanded: false,
    });
  }

  private update(part: Partial<BarView>): void {
    this.store.set({ ...this.view, ...part });
    this.syncTimers(this.view.bar);
  }

  // --- timers ------------------------------------------------------------------------------

  private syncTimers(bar: BarState): void {
    const { clock } = this.deps;
    const listening = bar.phase === 'listening' && this.unlisten.length > 0;
    if (listening && this.tick === null) {
      this.tick = clock.setInterval(() => this.store.set({ ...this.view, now: clock.now() }), TICK_MS);
    } else if (!listening && this.tick !== null) {
      clock.clearInterval(this.tick);
      this.tick = null;
    }

    const watching = bar.phase !== 'idle' && this.unlisten.length > 0;
    if (watching && this.watchdog === null) {
      this.watchdog = clock.setInterval(() => this.checkStuck(), WATCHDOG_MS);
    } else if (!watching && this.watchdog !== null) {
      clock.clearInterval(this.watchdog);
      this.watchdog = null;
    }

    const notice = bar.phase === 'notice' && this.unlisten.length > 0 ? bar.notice : null;
    if (this.noticeTimer && (!notice || this.noticeTimer.noticeId !== bar.noticeId)) {
      clock.clearTimeout(this.noticeTimer.id);
      this.noticeTimer = null;
    }
    if (notice && !this.noticeTimer) {
      const noticeId = bar.noticeId;
      // The entry stays after it fires, so the same notice is announced once; the main
      // window hides the bar when it hears of the notice it still shows.
      const id = clock.setTimeout(() => {
        this.deps.emit(BAR_EVENTS.noticeDone, noticeId).catch(() => undefined);
      }, noticeDisplayMs(notice));
      this.noticeTimer = { id, noticeId };
    }
  }

  private checkStuck(): void {
    const bar = this.view.bar;
    const stuck = stuckPhase(bar, this.view.phaseStartedAt, this.deps.clock.now());
    if (!stuck) return;
    this.reset();
    const call =
      stuck === 'notice'
        ? this.deps.invoke('toggle_floating_pill', { pillMode: false })
        : this.deps.invoke('stop_listening_now', { reason: `stuck_${stuck}` });
    call.catch(() => undefined);
  }

  // --- the pointer -------------------------------------------------------------------------

  pointerDown(kind: PressKind, at: Point): void {
    this.press.down(kind, at);
  }

  pointerMove(at: Point): void {
    if (this.deps.draggable === false) return;
    this.press.move(at);
  }

  pointerUp(): void {
    this.press.up();
  }

  get pressed(): boolean {
    return this.press.pressed;
  }

  // After renders and transitions: the clickable regions, sent when they changed.
  reportHitRects(rects: Rect[]): void {
    this.rects.report(rects);
  }

  get lastHitRects(): Rect[] | null {
    return this.rects.last;
  }

  // --- buttons and chips -------------------------------------------------------------------

  cancel(): void {
    this.deps.invoke('trigger_pill_action', { action: 'cancel' }).catch(() => undefined);
  }

  finish(): void {
    this.deps.invoke('trigger_pill_action', { action: 'confirm' }).catch(() => undefined);
  }

  undo(): void {
    const filed = this.view.bar.notice?.filed;
    if (filed) this.deps.emit(BAR_EVENTS.undo, filed).catch(() => undefined);
  }

  openFolder(): void {
    const filed = this.view.bar.notice?.filed;
    if (!filed) return;
    this.deps.emit(BAR_EVENTS.openFolder, filed.folderId).catch(() => undefined);
    this.deps.invoke('trigger_pill_action', { action: 'open_studio' }).catch(() => undefined);
  }

  permission(action: 'settings' | 'mute'): void {
    const kind = this.view.bar.notice?.permission;
    if (kind) this.deps.emit(BAR_EVENTS.permission, { action, kind }).catch(() => undefined);
  }

  chooseFolder(name: string | null): void {
    this.update({ bar: { ...this.view.bar, chosenFolder: name } });
    this.deps.emit(BAR_EVENTS.chooseFolder, name).catch(() => undefined);
  }

  setChipsExpanded(expanded: boolean): void {
    this.update({ chipsExpanded: expanded });
  }
}
