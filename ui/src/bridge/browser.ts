import { checkCall, emitMessage, encodeCall, shortcutMessage } from './call';
import type { ListenerRegistry } from './listeners';
import { errorText, settleReply } from './reply';
import { SseParser } from './sse';
import type { CommandArgs, Transport, WindowLabel } from './types';

// Pauses between reconnection attempts of the event stream.
const FIRST_PAUSE_MS = 250;
const LONGEST_PAUSE_MS = 5000;

const NO_TOKEN = 'no access token: open the page from the address Kelvo Flow printed';

export interface BrowserTransportOptions {
  token: string | null;
  label: WindowLabel;
  listeners: ListenerRegistry;
  fetch?: typeof fetch;
  // How the event stream waits before reconnecting; tests pass one that does not sleep.
  wait?: (ms: number) => Promise<void>;
}

// Calls over HTTP to the core's local server; events over its SSE stream.
export class BrowserTransport implements Transport {
  private readonly token: string | null;
  private readonly label: WindowLabel;
  private readonly listeners: ListenerRegistry;
  private readonly fetch: typeof fetch;
  private readonly wait: (ms: number) => Promise<void>;
  private readonly abort = new AbortController();
  private started = false;

  constructor(options: BrowserTransportOptions) {
    this.token = options.token;
    this.label = options.label;
    this.listeners = options.listeners;
    // Wrapped: a bare window.fetch called as a method of another object throws.
    this.fetch = options.fetch ?? ((input, init) => fetch(input, init));
    this.wait = options.wait ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
  }

  async invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    const invalid = checkCall(cmd, args);
    if (invalid) throw invalid;
    return this.post(cmd, encodeCall(cmd, { cmd, args }));
  }

  async emit(name: string, payload: unknown): Promise<void> {
    const message = emitMessage(name, payload);
    if (typeof message === 'string') throw message;
    await this.post('emit', encodeCall('emit', message));
  }

  // A browser tab cannot be moved by the page; the desktop windows can.
  startDragging(): Promise<void> {
    return Promise.reject('not_available: moving the window needs the Kelvo Flow desktop windows, not a browser tab');
  }

  async registerShortcut(shortcut: string): Promise<void> {
    const message = shortcutMessage(shortcut);
    if (typeof message === 'string') throw message;
    await this.post(message.op, encodeCall(message.op, message));
  }

  // Sent as the tab closes too: kept alive past the page's end.
  async unregisterAllShortcuts(): Promise<void> {
    const op = 'shortcut_unregister_all';
    await this.post(op, encodeCall(op, { op, args: {} }), { keepalive: true });
  }

  // `cmd` names the call in errors: the command, or the bridge operation.
  private async post(cmd: string, body: ReturnType<typeof encodeCall>, extra: { keepalive?: boolean } = {}): Promise<unknown> {
    if (!this.token) throw `${cmd}: ${NO_TOKEN}`;
    if (!body.ok) throw body.error;

    let response: Response;
    try {
      // The window rides along so the core knows which window called.
      response = await this.fetch(`/invoke?window=${encodeURIComponent(this.label)}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' },
        body: body.text,
        ...extra,
      });
    } catch (error) {
      throw `${cmd}: cannot reach Kelvo Flow (${errorText(error)})`;
    }

    if (response.status === 401 || response.status === 403) {
      throw `${cmd}: access refused (HTTP ${response.status}); open the page again from the address Kelvo Flow printed`;
    }
    let reply: unknown;
    try {
      reply = await response.json();
    } catch {
      if (!response.ok) throw `${cmd}: Kelvo Flow answered HTTP ${response.status}`;
      throw `${cmd}: Kelvo Flow sent an answer that is not JSON`;
    }
    const settled = settleReply(cmd, reply);
    if (!response.ok) {
      const detail = settled.ok ? '' : `: ${settled.error}`;
      throw `${cmd}: Kelvo Flow answered HTTP ${response.status}${detail}`;
    }
    if (!settled.ok) throw settled.error;
    return settled.value;
  }

  // Opens the event stream and keeps it open until close().
  start(): void {
    if (this.started) return;
    this.started = true;
    if (!this.token) {
      console.warn(`events: ${NO_TOKEN}`);
      return;
    }
    void this.keepEventStream();
  }

  close(): void {
    this.abort.abort();
  }

  private get closed(): boolean {
    return this.abort.signal.aborted;
  }

  private async keepEventStream(): Promise<void> {
    let pause = FIRST_PAUSE_MS;
    while (!this.closed) {
      const connected = await this.readEventStream();
      if (this.closed) return;
      if (connected) pause = FIRST_PAUSE_MS;
      await this.wait(pause);
      pause = Math.min(pause * 2, LONGEST_PAUSE_MS);
    }
  }

  // Reads one connection to its end. True when the server accepted it.
  private async readEventStream(): Promise<boolean> {
    let connected = false;
    try {
      const response = await this.fetch(`/events?label=${encodeURIComponent(this.label)}`, {
        headers: { Authorization: `Bearer ${this.token}`, Accept: 'text/event-stream' },
        cache: 'no-store',
        signal: this.abort.signal,
      });
      if (!response.ok || !response.body) {
        console.warn(`events: Kelvo Flow refused the event stream (HTTP ${response.status})`);
        return false;
      }
      connected = true;
      const parser = new SseParser((name, data) => this.deliver(name, data));
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return true;
        if (value) parser.push(value);
      }
    } catch (error) {
      if (!this.closed) console.warn(`events: the event stream failed (${errorText(error)})`);
      return connected;
    }
  }

  private deliver(name: string, data: string): void {
    let payload: unknown;
    try {
      payload = JSON.parse(data);
    } catch {
      console.warn(`events: dropped ${name}, its data is not JSON`);
      return;
    }
    this.listeners.dispatch(name, payload);
  }
}
