import { describe, expect, it } from 'vitest';
import { FakeBridge, settle } from '../testing/fakes';
import { FLOW_SHORTCUT, SHORTCUT_EVENT, startGlobalShortcut } from './shortcut';

function setUp(refusals: { register?: string; unregisterAll?: string } = {}) {
  const bridge = new FakeBridge();
  if (refusals.register) bridge.opAnswers.set('register', () => refusals.register ?? null);
  if (refusals.unregisterAll) bridge.opAnswers.set('unregisterAll', () => refusals.unregisterAll ?? null);
  const warnings: string[] = [];
  const logged: string[] = [];
  const closers: Array<() => void> = [];
  let presses = 0;
  const shortcut = startGlobalShortcut({
    register: bridge.registerShortcut,
    unregisterAll: bridge.unregisterAllShortcuts,
    listen: bridge.listen,
    onPageClose(close) {
      closers.push(close);
      return () => closers.splice(closers.indexOf(close), 1);
    },
    onShortcut: () => (presses += 1),
    log: (message) => logged.push(message),
    warn: (message) => warnings.push(message),
  });
  return { bridge, shortcut, warnings, logged, closers, presses: () => presses };
}

describe('the global shortcut', () => {
  it('registers Alt+Space only after letting go of what this window held', async () => {
    const { bridge, shortcut, warnings } = setUp();
    await shortcut.ready;
    expect(bridge.ops).toEqual(['unregisterAll', `register ${FLOW_SHORTCUT}`]);
    expect(FLOW_SHORTCUT).toBe('Alt+Space');
    expect(warnings).toEqual([]);
  });

  it.each([
    [
      'the shortcut is refused',
      { register: 'not_available: Alt+Space not available: another application holds it' },
      ['unregisterAll', 'register Alt+Space'],
      ['global shortcut: registering Alt+Space failed: not_available: Alt+Space not available: another application holds it'],
    ],
    [
      'letting go of earlier ones fails',
      { unregisterAll: 'not_available: the X server did not answer' },
      ['unregisterAll', 'register Alt+Space'],
      ['global shortcut: letting go of earlier shortcuts failed: not_available: the X server did not answer'],
    ],
  ])('only warns on the console when %s, and still answers the shortcut it may get', async (_, refusals, ops, warned) => {
    const { bridge, shortcut, warnings, presses } = setUp(refusals);
    await expect(shortcut.ready).resolves.toBeUndefined();
    expect(bridge.ops).toEqual(ops);
    expect(warnings).toEqual(warned);
    expect(presses()).toBe(0);
  });

  it.each<[string, unknown, number]>([
    ['a press of Alt+Space', { shortcut: 'Alt+Space', state: 'Pressed' }, 1],
    ['its release', { shortcut: 'Alt+Space', state: 'Released' }, 0],
    ['another shortcut', { shortcut: 'Control+Space', state: 'Pressed' }, 0],
    ['the same keys spelt otherwise', { shortcut: 'alt+space', state: 'Pressed' }, 0],
    ['no state', { shortcut: 'Alt+Space' }, 0],
    ['a bare text', 'Alt+Space', 0],
    ['null', null, 0],
  ])('runs the flow on %s only when it is Alt+Space pressed', async (_, payload, expected) => {
    const { bridge, presses, logged } = setUp();
    bridge.emit(SHORTCUT_EVENT, payload);
    expect(presses()).toBe(expected);
    expect(logged).toEqual(expected ? ['global shortcut Alt+Space pressed'] : []);
  });

  it('lets go of the shortcut when the page closes, and stops listening when stopped', async () => {
    const { bridge, shortcut, closers, presses } = setUp();
    await shortcut.ready;
    expect(closers).toHaveLength(1);
    closers[0]();
    await settle();
    expect(bridge.ops).toEqual(['unregisterAll', 'register Alt+Space', 'unregisterAll']);

    shortcut.stop();
    await settle();
    expect(bridge.ops[bridge.ops.length - 1]).toBe('unregisterAll');
    expect(closers).toHaveLength(0);
    bridge.emit(SHORTCUT_EVENT, { shortcut: 'Alt+Space', state: 'Pressed' });
    expect(presses()).toBe(0);
  });

  it('warns when letting go at the page close fails', async () => {
    const { bridge, shortcut, closers, warnings } = setUp();
    await shortcut.ready;
    bridge.opAnswers.set('unregisterAll', () => 'internal: gone');
    closers[0]();
    await settle();
    expect(warnings).toEqual(['global shortcut: letting go of Alt+Space failed: internal: gone']);
  });
});
