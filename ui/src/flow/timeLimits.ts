// How long the page waits for each command of a dictation before it gives up on the answer.

// The page's timers, injected so tests drive them.
export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

// Looked up at each call, so a test's fake timers are the ones used.
export const GLOBAL_TIMERS: Timers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export const LIMITS = {
  fieldContextMs: 3000,
  polishMs: 45_000,
  pasteMs: 8000,
  // How long a paste waits for the copy sent before it.
  copyBeforePasteMs: 1000,
  stopBaseMs: 30_000,
  recordingMaxMs: 300_000,
  voiceInputMaxMs: 60_000,
} as const;

// The stop transcribes everything spoken: its limit grows with the recording.
export function stopLimitMs(spokenMs: number): number {
  return LIMITS.stopBaseMs + Math.round(Math.max(0, spokenMs) * 0.75);
}

export function timeoutError(label: string, ms: number): string {
  return `${label}: timed out after ${ms} ms`;
}

export function isTimeoutError(error: unknown): boolean {
  return / timed out after \d+ ms$/.test(String(error));
}

// The answer, or a rejection "{label}: timed out after {ms} ms" when it comes too late.
export function withTimeLimit<T>(call: Promise<T>, ms: number, label: string, timers: Timers): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const handle = timers.setTimeout(() => reject(timeoutError(label, ms)), ms);
    call.then(
      (value) => {
        timers.clearTimeout(handle);
        resolve(value);
      },
      (error: unknown) => {
        timers.clearTimeout(handle);
        reject(error);
      },
    );
  });
}
