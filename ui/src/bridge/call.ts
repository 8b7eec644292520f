import type { CommandArgs } from './types';

// Refuses calls the core could never accept, before anything is sent.
export function checkCall(cmd: unknown, args: unknown): string | null {
  if (typeof cmd !== 'string' || cmd === '') return 'invoke: the command name must be a non-empty string';
  if (typeof args !== 'object' || args === null || Array.isArray(args)) {
    return `${cmd}: the arguments must be an object`;
  }
  return null;
}

// Operations of the bridge itself, beside the commands of the core's table.
export type BridgeOp = 'emit' | 'start_dragging' | 'shortcut_register' | 'shortcut_unregister_all';

// A page event's message: the core checks the name against the events pages may send.
export function emitMessage(name: unknown, payload: unknown): { op: BridgeOp; args: CommandArgs } | string {
  if (typeof name !== 'string' || name === '') return 'emit: the event name must be a non-empty string';
  return { op: 'emit', args: { name, payload: payload === undefined ? null : payload } };
}

// A global shortcut's registration: the core reads and checks the accelerator text itself.
export function shortcutMessage(shortcut: unknown): { op: BridgeOp; args: CommandArgs } | string {
  if (typeof shortcut !== 'string' || shortcut === '') return 'shortcut_register: the shortcut must be a non-empty string';
  return { op: 'shortcut_register', args: { shortcut } };
}

// JSON text of a call, or the reason it cannot be encoded (cycles, BigInt).
export function encodeCall(
  cmd: string,
  message: { cmd: string; args: CommandArgs; id?: number } | { op: BridgeOp; args: CommandArgs; id?: number },
):
  { ok: true; text: string } | { ok: false; error: string } {
  try {
    return { ok: true, text: JSON.stringify(message) };
  } catch (error) {
    return { ok: false, error: `${cmd}: the arguments cannot be sent as JSON (${String(error)})` };
  }
}
