// A bar controller over a fake bridge, driven with Vitest's fake timers.
import { FakeBridge } from '../testing/fakes';
import { BarController } from './barController';
import { systemClock } from './clock';
import { BAR_EVENTS, INITIAL_BAR_STATE, type BarState } from './types';

export function barState(part: Partial<BarState> = {}): BarState {
  return { ...INITIAL_BAR_STATE, folders: [], ...part };
}

export function makeBar(options: { draggable?: boolean } = {}) {
  const bridge = new FakeBridge();
  for (const cmd of ['bar_press', 'bar_hold', 'bar_release', 'bar_drag_start', 'set_bar_hit_rects',
    'trigger_pill_action', 'toggle_floating_pill', 'stop_listening_now'] as const) {
    bridge.answer(cmd, () => null);
  }
  const emitted: Array<[string, unknown]> = [];
  let drags = 0;
  const bar = new BarController({
    invoke: bridge.invoke as (cmd: string, args: Record<string, unknown>) => Promise<unknown>,
    listen: bridge.listen,
    emit: async (name, payload) => {
      emitted.push([name, payload]);
    },
    startDragging: async () => {
      drags += 1;
    },
    clock: systemClock,
    draggable: options.draggable,
  });
  bar.start();
  const send = (part: Partial<BarState>) => bridge.emit(BAR_EVENTS.state, barState(part));
  return {
    bar,
    bridge,
    emitted,
    send,
    drags: () => drags,
    // Commands of the press gesture and the watchdog, in the order they were invoked.
    sent: () => bridge.calls.filter((c) => c.cmd !== 'set_bar_hit_rects').map((c) => c.cmd),
  };
}
