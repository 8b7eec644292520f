// The keys inside the main window: Escape cancels, and the window hotkey (setting `wf_hotkey`)
// holds to talk or double-taps for hands-free. The decisions are a pure function of the key
// state, the event and the flow's state; the listener only carries them out.
import type { Hotkey } from '../data/settings';
import type { Timers } from './timeLimits';
import type { RecordingMode } from './types';

export const HOLD_MS = 380;
export const DOUBLE_TAP_MS = 420;

export interface KeyState {
  down: boolean;
  downAt: number;
  lastTapAt: number | null;
}

export const INITIAL_KEY_STATE: KeyState = { down: false, downAt: 0, lastTapAt: null };

export interface KeyInput {
  type: 'down' | 'up';
  key: string;
  repeat: boolean;
  // The focus is in a text input or text area.
  inTextField: boolean;
  at: number;
}

export interface FlowFacts {
  hotkey: Hotkey;
  recording: boolean;
  mode: RecordingMode;
}

export type KeyAction = 'cancel' | 'finish' | 'startLatched' | 'armHold';

export function matchesHotkey(hotkey: Hotkey, key: string): boolean {
  if (hotkey === 'Alt') return key === 'Alt' || key === 'AltGraph';
  if (hotkey === 'Control') return key === 'Control';
  return key === 'F1';
}

export function onWindowKey(state: KeyState, input: KeyInput, flow: FlowFacts): { state: KeyState; action: KeyAction | null } {
  if (input.inTextField) return { state, action: null };
  if (input.type === 'down' && input.key === 'Escape') return { state, action: flow.recording ? 'cancel' : null };
  if (!matchesHotkey(flow.hotkey, input.key)) return { state, action: null };
  if (input.type === 'down') {
    if (input.repeat || state.down) return { state, action: null };
    const next = { ...state, down: true, downAt: input.at };
    if (flow.recording) return { state: next, action: flow.mode === 'latched' ? 'finish' : null };
    if (state.lastTapAt !== null && input.at - state.lastTapAt < DOUBLE_TAP_MS) {
      return { state: { ...next, lastTapAt: null }, action: 'startLatched' };
    }
    return { state: next, action: 'armHold' };
  }
  if (!state.down) return { state, action: null };
  const next = { ...state, down: false };
  if (input.at - state.downAt < HOLD_MS && flow.mode !== 'latched') next.lastTapAt = input.at;
  return { state: next, action: flow.recording && flow.mode === 'holding' ? 'finish' : null };
}

// The hold timer fired: start holding only when the key is still down and nothing records.
export function holdIsDue(state: KeyState, flow: FlowFacts, at: number): boolean {
  return state.down && !flow.recording && at - state.downAt >= HOLD_MS;
}

export interface KeyTarget {
  addEventListener(type: 'keydown' | 'keyup', handler: (e: KeyboardEvent) => void): void;
  removeEventListener(type: 'keydown' | 'keyup', handler: (e: KeyboardEvent) => void): void;
}

export interface WindowKeyDeps {
  facts(): FlowFacts;
  now(): number;
  timers: Timers;
  cancel(): void;
  finish(): void;
  startLatched(): void;
  startHolding(): void;
}

function inTextField(e: KeyboardEvent): boolean {
  const el = (e.target ?? null) as { tagName?: string; isContentEditable?: boolean } | null;
  const tag = el?.tagName?.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || el?.isContentEditable === true;
}

// Listens on the main window; returns the function that stops listening.
export function attachWindowKeys(target: KeyTarget, deps: WindowKeyDeps): () => void {
  let state = INITIAL_KEY_STATE;
  let hold: unknown = null;
  const handle = (type: 'down' | 'up') => (e: KeyboardEvent) => {
    const out = onWindowKey(state, { type, key: e.key, repeat: e.repeat, inTextField: inTextField(e), at: deps.now() }, deps.facts());
    state = out.state;
    switch (out.action) {
      case 'cancel':
        deps.cancel();
        break;
      case 'finish':
        deps.finish();
        break;
      case 'startLatched':
        deps.startLatched();
        break;
      case 'armHold':
        deps.timers.clearTimeout(hold);
        hold = deps.timers.setTimeout(() => {
          if (holdIsDue(state, deps.facts(), deps.now())) deps.startHolding();
        }, HOLD_MS);
        break;
      default:
    }
  };
  const down = handle('down');
  const up = handle('up');
  target.addEventListener('keydown', down);
  target.addEventListener('keyup', up);
  return () => {
    deps.timers.clearTimeout(hold);
    target.removeEventListener('keydown', down);
    target.removeEventListener('keyup', up);
  };
}
