import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Hotkey } from '../data/settings';
import { GLOBAL_TIMERS } from './timeLimits';
import type { RecordingMode } from './types';
import { attachWindowKeys, INITIAL_KEY_STATE, matchesHotkey, onWindowKey, type KeyInput, type KeyState } from './windowKeys';

afterEach(() => {
  vi.useRealTimers();
});

type Step = [type: 'down' | 'up', at: number, extra?: Partial<KeyInput>];

// Runs key events through the pure handler against a flow that is idle unless told otherwise.
function run(steps: Step[], flow: { recording?: boolean; mode?: RecordingMode; hotkey?: Hotkey } = {}) {
  let state: KeyState = INITIAL_KEY_STATE;
  const actions: string[] = [];
  for (const [type, at, extra] of steps) {
    const out = onWindowKey(state, { type, key: 'F1', repeat: false, inTextField: false, at, ...extra }, {
      hotkey: flow.hotkey ?? 'Fn', recording: flow.recording ?? false, mode: flow.mode ?? 'idle',
    });
    state = out.state;
    if (out.action) actions.push(out.action);
  }
  return actions;
}

describe('the window hotkey', () => {
  it.each<[string, Step[], ReturnType<typeof run>]>([
    ['two taps within 420 ms start latched', [['down', 0], ['up', 100], ['down', 400], ['up', 450]], ['armHold', 'startLatched']],
    ['one tap only arms the hold, which will not be due', [['down', 0], ['up', 100]], ['armHold']],
    ['taps 420 ms apart do not', [['down', 0], ['up', 100], ['down', 520], ['up', 600]], ['armHold', 'armHold']],
    ['a long press is no tap', [['down', 0], ['up', 500], ['down', 600]], ['armHold', 'armHold']],
    ['auto-repeat is ignored', [['down', 0], ['down', 30, { repeat: true }], ['down', 60]], ['armHold']],
    ['keys in a text field are ignored', [['down', 0, { inTextField: true }], ['up', 50, { inTextField: true }]], []],
    ['another key is ignored', [['down', 0, { key: 'a' }], ['up', 50, { key: 'a' }]], []],
  ])('%s', (_what, steps, actions) => {
    expect(run(steps)).toEqual(actions);
  });

  it.each<[string, Step[], { recording: boolean; mode: RecordingMode }, ReturnType<typeof run>]>([
    ['a press finishes a latched recording', [['down', 0]], { recording: true, mode: 'latched' }, ['finish']],
    ['a release finishes a held one', [['down', 0], ['up', 900]], { recording: true, mode: 'holding' }, ['finish']],
    ['Escape cancels a recording', [['down', 0, { key: 'Escape' }]], { recording: true, mode: 'holding' }, ['cancel']],
    ['Escape does nothing when idle', [['down', 0, { key: 'Escape' }]], { recording: false, mode: 'idle' }, []],
  ])('%s', (_what, steps, flow, actions) => {
    expect(run(steps, flow)).toEqual(actions);
  });

  it.each<[Hotkey, string, boolean]>([
    ['Fn', 'F1', true],
    ['Fn', 'Fn', false],
    ['Alt', 'Alt', true],
    ['Alt', 'AltGraph', true],
    ['Control', 'Control', true],
    ['Control', 'Alt', false],
  ])('%s matches the key %s: %s', (hotkey, key, matches) => {
    expect(matchesHotkey(hotkey, key)).toBe(matches);
  });

  it('starts holding 380 ms after the press when the key is still down, and not after a tap', async () => {
    vi.useFakeTimers();
    const handlers = new Map<string, (e: KeyboardEvent) => void>();
    const started: string[] = [];
    const stop = attachWindowKeys(
      { addEventListener: (t, h) => handlers.set(t, h), removeEventListener: (t) => handlers.delete(t) },
      {
        facts: () => ({ hotkey: 'Fn', recording: started.length > 0, mode: started.length ? 'holding' : 'idle' }),
        now: () => Date.now(),
        timers: GLOBAL_TIMERS,
        cancel: () => started.push('cancel'),
        finish: () => started.push('finish'),
        startLatched: () => started.push('latched'),
        startHolding: () => started.push('holding'),
      },
    );
    const key = (type: string) => handlers.get(type)!({ key: 'F1', repeat: false, target: null } as unknown as KeyboardEvent);
    key('keydown');
    await vi.advanceTimersByTimeAsync(100);
    key('keyup');
    await vi.advanceTimersByTimeAsync(1000);
    expect(started).toEqual([]);
    key('keydown');
    await vi.advanceTimersByTimeAsync(379);
    expect(started).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual(['holding']);
    key('keyup');
    expect(started).toEqual(['holding', 'finish']);
    stop();
    expect(handlers.size).toBe(0);
  });
});
