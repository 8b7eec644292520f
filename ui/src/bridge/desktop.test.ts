import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DesktopTransport, type BridgeHost, type PageBridge } from './desktop';
import { ListenerRegistry } from './listeners';

// Dropped answers and broken handlers are reported on the console; keep test output clean.
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

function setUp(postMessage?: (text: string) => void) {
  const sent: Array<{ id: number; cmd: string; args: unknown }> = [];
  const host: BridgeHost = {};
  const listeners = new ListenerRegistry();
  const transport = new DesktopTransport(
    { postMessage: postMessage ?? ((text) => sent.push(JSON.parse(text))) },
    host,
    listeners,
  );
  return { transport, sent, bridge: host.__kelvo_bridge as PageBridge, listeners };
}

describe('DesktopTransport', () => {
  it('installs the page bridge before any call', () => {
    const { bridge } = setUp();
    expect(typeof bridge.answer).toBe('function');
    expect(typeof bridge.event).toBe('function');
  });

  it('routes answers to their calls by id, in any order', async () => {
    const { transport, sent, bridge } = setUp();
    const first = transport.invoke('get_a', { n: 1 });
    const second = transport.invoke('get_b', {});
    const third = transport.invoke('get_c', {});

    expect(sent.map((m) => [m.cmd, m.args])).toEqual([['get_a', { n: 1 }], ['get_b', {}], ['get_c', {}]]);
    expect(new Set(sent.map((m) => m.id)).size).toBe(3);

    bridge.answer(sent[2].id, { err: 'c failed' });
    bridge.answer(sent[0].id, { ok: 'a' });
    bridge.answer(sent[1].id, '{"ok": null}');

    await expect(first).resolves.toBe('a');
    await expect(second).resolves.toBeNull();
    await expect(third).rejects.toBe('c failed');
  });

  it('ignores answers for unknown or already answered ids', async () => {
    const { transport, sent, bridge } = setUp();
    const call = transport.invoke('x', {});
    expect(() => bridge.answer(999, { ok: 1 })).not.toThrow();
    expect(() => bridge.answer('1', { ok: 1 })).not.toThrow();
    bridge.answer(sent[0].id, { ok: 'first' });
    bridge.answer(sent[0].id, { ok: 'second' });
    await expect(call).resolves.toBe('first');
  });

  it('rejects with a text when an answer has an unknown shape or posting fails', async () => {
    const { transport, sent, bridge } = setUp();
    const call = transport.invoke('x', {});
    bridge.answer(sent[0].id, { value: 1 });
    await expect(call).rejects.toMatch(/^x: .*unknown shape/);

    const broken = setUp(() => {
      throw new Error('handler gone');
    });
    await expect(broken.transport.invoke('y', {})).rejects.toMatch(/^y: .*handler gone/);
  });

  it('delivers events to the listeners of that name until they unsubscribe', () => {
    const { bridge, listeners } = setUp();
    const got: string[] = [];
    const stop = listeners.listen('state', (p) => got.push(`a:${JSON.stringify(p)}`));
    listeners.listen('state', () => {
      throw new Error('broken handler');
    });
    listeners.listen('state', (p) => got.push(`b:${JSON.stringify(p)}`));
    listeners.listen('other', () => got.push('other'));

    bridge.event('state', { on: true });
    stop();
    stop();
    bridge.event('state', 2);
    bridge.event('', 3);

    expect(got).toEqual(['a:{"on":true}', 'b:{"on":true}', 'b:2']);
  });
});

describe('DesktopTransport page events and dragging', () => {
  it('sends emit and start_dragging as bridge operations and settles them with the core answer', async () => {
    const { transport, sent, bridge } = setUp();
    const emitted = transport.emit('bar-state', { phase: 'idle' });
    const refused = transport.emit('voice-gesture', null);
    const dragged = transport.startDragging();
    const empty = transport.emit('bar-reset', undefined);

    expect(sent.map(({ id: _, ...rest }) => rest)).toEqual([
      { op: 'emit', args: { name: 'bar-state', payload: { phase: 'idle' } } },
      { op: 'emit', args: { name: 'voice-gesture', payload: null } },
      { op: 'start_dragging', args: {} },
      { op: 'emit', args: { name: 'bar-reset', payload: null } },
    ]);
    bridge.answer(sent[0].id, { ok: null });
    bridge.answer(sent[1].id, { err: "forbidden: a page may not send the event 'voice-gesture'" });
    bridge.answer(sent[2].id, { ok: null });
    await expect(emitted).resolves.toBeUndefined();
    await expect(refused).rejects.toBe("forbidden: a page may not send the event 'voice-gesture'");
    await expect(dragged).resolves.toBeUndefined();
    void empty;
  });

  it('refuses an unnamed event or a payload that is not JSON before sending', async () => {
    const { transport, sent } = setUp();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(transport.emit('', 1)).rejects.toMatch(/^emit: .*name/);
    await expect(transport.emit('bar-state', cyclic)).rejects.toMatch(/^emit: .*JSON/);
    expect(sent).toEqual([]);
  });
});

describe('DesktopTransport global shortcuts', () => {
  it('sends the registration and the letting go as bridge operations and passes a refusal on', async () => {
    const { transport, sent, bridge } = setUp();
    const registered = transport.registerShortcut('Alt+Space');
    const refused = transport.registerShortcut('Alt+Tab');
    const released = transport.unregisterAllShortcuts();

    expect(sent.map(({ id: _, ...rest }) => rest)).toEqual([
      { op: 'shortcut_register', args: { shortcut: 'Alt+Space' } },
      { op: 'shortcut_register', args: { shortcut: 'Alt+Tab' } },
      { op: 'shortcut_unregister_all', args: {} },
    ]);
    bridge.answer(sent[0].id, { ok: null });
    bridge.answer(sent[1].id, { err: "bad_request: unknown key 'Tab' in 'Alt+Tab'" });
    bridge.answer(sent[2].id, { ok: null });
    await expect(registered).resolves.toBeUndefined();
    await expect(refused).rejects.toBe("bad_request: unknown key 'Tab' in 'Alt+Tab'");
    await expect(released).resolves.toBeUndefined();
  });

  it('refuses a shortcut that is not a text before sending', async () => {
    const { transport, sent } = setUp();
    await expect(transport.registerShortcut('')).rejects.toMatch(/^shortcut_register: .*non-empty string/);
    await expect(transport.registerShortcut(7 as never)).rejects.toMatch(/^shortcut_register: /);
    expect(sent).toEqual([]);
  });
});
