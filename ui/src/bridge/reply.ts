export type Settled = { ok: true; value: unknown } | { ok: false; error: string };

// Reads the core's answer, {"ok": VALUE} or {"err": "TEXT"}; anything else is an error.
export function settleReply(cmd: string, reply: unknown): Settled {
  if (typeof reply === 'object' && reply !== null && !Array.isArray(reply)) {
    if ('ok' in reply) return { ok: true, value: (reply as { ok: unknown }).ok };
    const err = (reply as { err?: unknown }).err;
    if (typeof err === 'string') return { ok: false, error: err };
  }
  return { ok: false, error: `${cmd}: the core sent an answer of unknown shape` };
}

// The rejection value is always a string, whatever was thrown.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// The core's errors read "code: detail"; the code is what a screen chooses its text by.
export function errorCode(error: unknown): string {
  const text = errorText(error);
  const at = text.indexOf(':');
  return (at < 0 ? text : text.slice(0, at)).trim();
}
