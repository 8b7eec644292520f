// A pointer press on the bar: a dictation press (hold to talk, tap for hands-free), a folder-note
// press, or a press on the bare pill that can only drag. The core decides what the press means;
// the page reports down, hold, up and drag in order.
import type { Clock, TimerId } from './clock';
import type { CommandQueue } from './commandQueue';

export const HOLD_MS = 380;
export const DRAG_THRESHOLD_PX = 4;

export type PressKind = 'dictation' | 'folder' | 'drag';

export interface Point {
  x: number;
  y: number;
}

interface Press {
  start: Point;
  dictation: boolean;
  holdTimer: TimerId | null;
}

export interface PressDeps {
  queue: CommandQueue;
  clock: Clock;
  // Moves the window with the pointer; errors are the caller's to drop.
  startDragging: () => Promise<void>;
}

export class PressTracker {
  private press: Press | null = null;

  constructor(private readonly deps: PressDeps) {}

  get pressed(): boolean {
    return this.press !== null;
  }

  // `at` is the pointer's screen position.
  down(kind: PressKind, at: Point): void {
    // A press never left unreleased: the core would keep listening for its release.
    this.up();
    const dictation = kind !== 'drag';
    const press: Press = { start: { ...at }, dictation, holdTimer: null };
    this.press = press;
    if (!dictation) return;
    void this.deps.queue.enqueue('bar_press', { assistant: kind === 'folder' });
    press.holdTimer = this.deps.clock.setTimeout(() => {
      press.holdTimer = null;
      if (this.press === press) void this.deps.queue.enqueue('bar_hold');
    }, HOLD_MS);
  }

  move(at: Point): void {
    const press = this.press;
    if (!press) return;
    if (Math.hypot(at.x - press.start.x, at.y - press.start.y) <= DRAG_THRESHOLD_PX) return;
    this.forget();
    void this.deps.queue.enqueue('bar_drag_start').then(() =>
      // Even when the core refused the drag start, the window still follows the pointer.
      this.deps.startDragging().catch(() => undefined),
    );
  }

  // Pointer up or cancel.
  up(): void {
    const press = this.press;
    if (!press) return;
    this.forget();
    if (press.dictation) void this.deps.queue.enqueue('bar_release');
  }

  private forget(): void {
    const press = this.press;
    if (!press) return;
    if (press.holdTimer !== null) this.deps.clock.clearTimeout(press.holdTimer);
    this.press = null;
  }
}
