import { beforeEach, describe, expect, it, vi } from 'vitest';
import { BrowserTransport } from './browser';
import { ListenerRegistry } from './listeners';

// Dropped answers and broken handlers are reported on the console; keep test output clean.
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

type FetchArgs = [input: RequestInfo | URL, init?: RequestInit];

function transportWith(fetch: (...args: FetchArgs) => Promise<Response>, token: string | null = 'tok-1') {
  const fetchMock = vi.fn(fetch);
  const listeners = new ListenerRegistry();
  const pauses: number[] = [];
  const transport = new BrowserTransport({
    token,
    label: 'pill',
    listeners,
    fetch: fetchMock as unknown as typeof globalThis.fetch,
    wait: async (ms) => {
      pauses.push(ms);
    },
  });
  return { transport, fetchMock, listeners, pauses };
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

describe('BrowserTransport.invoke', () => {
  it('posts the call with the token and resolves with the ok value', async () => {
    const { transport, fetchMock } = transportWith(async () => json({ ok: { n: 1 } }));
    await expect(transport.invoke('debug_log', { message: 'hi' })).resolves.toEqual({ n: 1 });

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/invoke?window=pill');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toEqual({ Authorization: 'Bearer tok-1', 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init?.body))).toEqual({ cmd: 'debug_log', args: { message: 'hi' } });
  });

  it('resolves a null ok value as null, not as an error', async () => {
    const { transport } = transportWith(async () => json({ ok: null }));
    await expect(transport.invoke('x', {})).resolves.toBeNull();
  });

  it.each<[string, () => Promise<Response>, string[]]>([
    ['an err answer', async () => json({ err: 'unknown command: nope' }), ['unknown command: nope']],
    ['HTTP 401', async () => json({ err: 'bad token' }, 401), ['nope', 'HTTP 401']],
    ['HTTP 403', async () => new Response('', { status: 403 }), ['nope', 'HTTP 403']],
    ['HTTP 500 without a body', async () => new Response('boom', { status: 500 }), ['nope', 'HTTP 500']],
    ['HTTP 413 with an err body', async () => json({ err: 'request too large' }, 413), ['HTTP 413', 'request too large']],
    ['a body that is not JSON', async () => new Response('<html>'), ['nope', 'not JSON']],
    ['an answer of unknown shape', async () => json({ value: 1 }), ['nope', 'unknown shape']],
    ['a network failure', async () => Promise.reject(new TypeError('Failed to fetch')), ['nope', 'cannot reach', 'Failed to fetch']],
  ])('rejects with a text on %s', async (_, respond, parts) => {
    const { transport } = transportWith(respond);
    const error = await transport.invoke('nope', {}).then(
      () => expect.fail('should reject'),
      (e: unknown) => e,
    );
    expect(typeof error).toBe('string');
    for (const part of parts) expect(error).toContain(part);
  });

  it('rejects without sending when there is no token or the call is malformed', async () => {
    const { transport: noToken, fetchMock } = transportWith(async () => json({ ok: 1 }), null);
    await expect(noToken.invoke('x', {})).rejects.toMatch(/no access token/);

    const { transport } = transportWith(async () => json({ ok: 1 }));
    await expect(transport.invoke('', {})).rejects.toMatch(/command name/);
    await expect(transport.invoke('x', [] as never)).rejects.toMatch(/must be an object/);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(transport.invoke('x', cyclic)).rejects.toMatch(/cannot be sent as JSON/);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

// A stream response whose body yields these chunks and then ends.
function sseResponse(...chunks: string[]): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
      controller.close();
    },
  });
  return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } });
}

// Answers event-stream requests from a script; once it runs out, hangs until aborted.
function scriptedEvents(script: Array<() => Response | Promise<Response>>) {
  return (_input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const next = script.shift();
    if (next) return Promise.resolve(next());
    return new Promise((_, reject) => {
      init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    });
  };
}

async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 1000 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(condition()).toBe(true);
}

describe('BrowserTransport page events and dragging', () => {
  it('posts an event as a bridge operation with the token, and passes a refusal on', async () => {
    const answers = [json({ ok: null }), json({ err: "forbidden: a page may not send the event 'x'" })];
    const { transport, fetchMock } = transportWith(async () => answers.shift() as Response);
    await expect(transport.emit('bar-live-text', 'hello')).resolves.toBeUndefined();
    await expect(transport.emit('x', 1)).rejects.toBe("forbidden: a page may not send the event 'x'");

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/invoke?window=pill');
    expect(init?.headers).toMatchObject({ Authorization: 'Bearer tok-1' });
    expect(JSON.parse(String(init?.body))).toEqual({ op: 'emit', args: { name: 'bar-live-text', payload: 'hello' } });
  });

  it('cannot move a browser tab, and asks nothing of the core to find out', async () => {
    const { transport, fetchMock } = transportWith(async () => json({ ok: null }));
    await expect(transport.startDragging()).rejects.toMatch(/^not_available: /);
    await expect(transportWith(async () => json({ ok: null }), null).transport.emit('bar-state', {})).rejects.toMatch(/no access token/);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe('BrowserTransport event stream', () => {
  it('delivers parsed events by name and reconnects with a growing, then reset, pause', async () => {
    const { transport, fetchMock, listeners, pauses } = transportWith(
      scriptedEvents([
        () => new Response('', { status: 401 }),
        () => Promise.reject(new TypeError('connection refused')),
        () => sseResponse(': connected\n\n', 'event: level\ndata: {"v":', '1}\n\nevent: other\ndata: 2\n\n'),
        () => sseResponse('event: level\r\ndata: {"v":2}\r\n\r\n', 'event: level\ndata: not json\n\n'),
      ]),
    );
    const levels: unknown[] = [];
    listeners.listen('level', (payload) => levels.push(payload));

    transport.start();
    await until(() => fetchMock.mock.calls.length === 5);
    transport.close();

    expect(levels).toEqual([{ v: 1 }, { v: 2 }]);
    // Two failures double the pause; each accepted stream resets it.
    expect(pauses).toEqual([250, 500, 250, 250]);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/events?label=pill');
    expect(init?.headers).toMatchObject({ Authorization: 'Bearer tok-1' });
  });

  it('stops reconnecting once closed', async () => {
    const { transport, fetchMock, pauses } = transportWith(scriptedEvents([]));
    transport.start();
    await until(() => fetchMock.mock.calls.length === 1);
    transport.close();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(pauses).toEqual([]);
  });
});

describe('BrowserTransport global shortcuts', () => {
  it('posts the registration with the token, and the letting go kept alive past the page', async () => {
    const answers = [json({ ok: null }), json({ err: 'not_available: Alt+Space not available: another application holds it' }), json({ ok: null })];
    const { transport, fetchMock } = transportWith(async () => answers.shift() as Response);
    await expect(transport.registerShortcut('Alt+Space')).resolves.toBeUndefined();
    await expect(transport.registerShortcut('Alt+Space')).rejects.toBe('not_available: Alt+Space not available: another application holds it');
    await expect(transport.unregisterAllShortcuts()).resolves.toBeUndefined();

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/invoke?window=pill');
    expect(init?.headers).toMatchObject({ Authorization: 'Bearer tok-1' });
    expect(JSON.parse(String(init?.body))).toEqual({ op: 'shortcut_register', args: { shortcut: 'Alt+Space' } });
    expect(init?.keepalive).toBeUndefined();
    const [, release] = fetchMock.mock.calls[2];
    expect(JSON.parse(String(release?.body))).toEqual({ op: 'shortcut_unregister_all', args: {} });
    expect(release?.keepalive).toBe(true);
  });

  it('refuses a shortcut that is not a text, or a call without a token, before sending', async () => {
    const { transport, fetchMock } = transportWith(async () => json({ ok: null }));
    await expect(transport.registerShortcut('')).rejects.toMatch(/^shortcut_register: /);
    const { transport: noToken } = transportWith(async () => json({ ok: null }), null);
    await expect(noToken.unregisterAllShortcuts()).rejects.toMatch(/no access token/);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
