import { checkCall, emitMessage, encodeCall, shortcutMessage, type BridgeOp } from './call';
import type { KelvoMessageHandler } from './detect';
import type { ListenerRegistry } from './listeners';
import { errorText, settleReply } from './reply';
import type { CommandArgs, Transport } from './types';

// What the core evaluates in the page to answer calls and deliver events.
export interface PageBridge {
  answer(id: unknown, reply: unknown): void;
  event(name: unknown, payload: unknown): void;
}

export interface BridgeHost {
  __kelvo_bridge?: PageBridge;
}

interface Pending {
  cmd: string;
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
}

// Calls through WebKit's message handler; answers and events come back as
// script the core evaluates in the page.
export class DesktopTransport implements Transport {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();

  constructor(
    private readonly handler: KelvoMessageHandler,
    host: BridgeHost,
    private readonly listeners: ListenerRegistry,
  ) {
    host.__kelvo_bridge = {
      answer: (id, reply) => this.answer(id, reply),
      event: (name, payload) => this.event(name, payload),
    };
  }

  invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    const invalid = checkCall(cmd, args);
    if (invalid) return Promise.reject(invalid);
    return this.post(cmd, (id) => encodeCall(cmd, { id, cmd, args }));
  }

  async emit(name: string, payload: unknown): Promise<void> {
    const message = emitMessage(name, payload);
    if (typeof message === 'string') throw message;
    await this.operation(message.op, message.args);
  }

  async startDragging(): Promise<void> {
    await this.operation('start_dragging', {});
  }

  async registerShortcut(shortcut: string): Promise<void> {
    const message = shortcutMessage(shortcut);
    if (typeof message === 'string') throw message;
    await this.operation(message.op, message.args);
  }

  async unregisterAllShortcuts(): Promise<void> {
    await this.operation('shortcut_unregister_all', {});
  }

  private operation(op: BridgeOp, args: CommandArgs): Promise<unknown> {
    return this.post(op, (id) => encodeCall(op, { id, op, args }));
  }

  // `cmd` names the call in errors: the command, or the bridge operation.
  private post(cmd: string, encode: (id: number) => ReturnType<typeof encodeCall>): Promise<unknown> {
    const id = this.nextId++;
    const message = encode(id);
    if (!message.ok) return Promise.reject(message.error);

    return new Promise((resolve, reject) => {
      this.pending.set(id, { cmd, resolve, reject });
      try {
        this.handler.postMessage(message.text);
      } catch (error) {
        this.pending.delete(id);
        reject(`${cmd}: cannot reach Kelvo Flow (${errorText(error)})`);
      }
    });
  }

  private answer(id: unknown, reply: unknown): void {
    const call = typeof id === 'number' ? this.pending.get(id) : undefined;
    if (!call) {
      console.warn(`bridge: answer for unknown call ${String(id)} ignored`);
      return;
    }
    this.pending.delete(id as number);
    const settled = settleReply(call.cmd, parseIfText(reply));
    if (settled.ok) call.resolve(settled.value);
    else call.reject(settled.error);
  }

  private event(name: unknown, payload: unknown): void {
    if (typeof name !== 'string' || name === '') {
      console.warn('bridge: event without a name ignored');
      return;
    }
    this.listeners.dispatch(name, payload);
  }
}

// The core evaluates object literals, but an answer sent as JSON text is read too.
function parseIfText(reply: unknown): unknown {
  if (typeof reply !== 'string') return reply;
  try {
    return JSON.parse(reply);
  } catch {
    return reply;
  }
}
