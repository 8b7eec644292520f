// Test doubles: storage kept in a map, and a bridge whose answers each test scripts.
import type { CommandName, Invoke } from '../bridge/commands';
import type { EventHandler } from '../bridge/types';
import type { KeyValueStorage } from '../data/storage';

export class MemoryStorage implements KeyValueStorage {
  readonly map = new Map<string, string>();
  // Writes fail once the stored text would pass this many characters.
  quotaChars = Infinity;

  constructor(entries: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(entries)) this.map.set(k, v);
  }
  get length() {
    return this.map.size;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  getItem(key: string) {
    return this.map.has(key) ? (this.map.get(key) as string) : null;
  }
  setItem(key: string, value: string) {
    let total = value.length;
    for (const [k, v] of this.map) if (k !== key) total += v.length;
    if (total > this.quotaChars) throw new Error('QuotaExceededError');
    this.map.set(key, value);
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
  json(key: string): unknown {
    const text = this.map.get(key);
    return text === undefined ? undefined : JSON.parse(text);
  }
}

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

// Commands answer from `answers`; a missing answer rejects as the core does for a command
// that is not built. Answers may be promises, so a test can hold one back.
export class FakeBridge {
  readonly calls: Call[] = [];
  readonly answers = new Map<string, Answer>();
  private readonly handlers = new Map<string, Set<EventHandler>>();

  answer(cmd: CommandName, answer: Answer): this {
    this.answers.set(cmd, answer);
    return this;
  }

  readonly invoke: Invoke = ((cmd: string, args: Record<string, unknown>) => {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    if (!answer) return Promise.reject(`not_available: ${cmd} is not built yet`);
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  }) as Invoke;

  readonly listen = (name: string, handler: EventHandler) => {
    const set = this.handlers.get(name) ?? new Set();
    set.add(handler);
    this.handlers.set(name, set);
    return () => set.delete(handler);
  };

  emit(name: string, payload: unknown): void {
    for (const handler of this.handlers.get(name) ?? []) handler(payload);
  }

  // The global-shortcut operations of the bridge, in the order the page made them; each answers
  // from `opAnswers` (a rejection text, or nothing: it succeeds).
  readonly ops: string[] = [];
  readonly opAnswers = new Map<'register' | 'unregisterAll', () => string | null>();

  readonly registerShortcut = (shortcut: string): Promise<void> => this.op(`register ${shortcut}`, 'register');
  readonly unregisterAllShortcuts = (): Promise<void> => this.op('unregisterAll', 'unregisterAll');

  private op(record: string, kind: 'register' | 'unregisterAll'): Promise<void> {
    this.ops.push(record);
    const refusal = this.opAnswers.get(kind)?.() ?? null;
    return refusal === null ? Promise.resolve() : Promise.reject(refusal);
  }

  callsOf(cmd: string): Array<Record<string, unknown>> {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }
}

// Lets every settled promise run its handlers.
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
