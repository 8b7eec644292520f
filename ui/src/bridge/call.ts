import type { CommandArgs } from './types';

// Refuses calls the core could never accept, before anything is sent.
export function checkCall(cmd: unknown, args: unknown): string | null {
  if (typeof cmd !== 'string' || cmd === '') return 'invoke: the command name must be a non-empty string';
  if (typeof args !== 'object' || args === null || Array.isArray(args)) {
    return `${cmd}: the arguments must be an object`;
  }
  return null;
}

// JSON text of a call, or the reason it cannot be encoded (cycles, BigInt).
export function encodeCall(cmd: string, message: { cmd: string; args: CommandArgs; id?: number }):
  { ok: true; text: string } | { ok: false; error: string } {
  try {
    return { ok: true, text: JSON.stringify(message) };
  } catch (error) {
    return { ok: false, error: `${cmd}: the arguments cannot be sent as JSON (${String(error)})` };
  }
}
