// Times of the bar: the elapsed-time label, how long a notice stays, and when the bar is stuck.
import type { BarNotice, BarState } from './types';

export const TICK_MS = 250;
export const WATCHDOG_MS = 5000;
export const STUCK_LISTENING_MS = 340_000;
export const STUCK_PROCESSING_MS = 480_000;
export const STUCK_NOTICE_MS = 30_000;

// "m:ss": whole minutes, then two-digit seconds. Never negative.
export function formatElapsed(ms: number): string {
  const seconds = Number.isFinite(ms) ? Math.max(0, Math.floor(ms / 1000)) : 0;
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function noticeDisplayMs(notice: BarNotice): number {
  if (notice.permission) return 12_000;
  if (notice.filed) return 6000;
  if (notice.tone === 'done') return 1800;
  return 4000;
}

// The phase a stuck bar is stuck in, or null. `phaseStartedAt` is when the page saw the phase begin.
export function stuckPhase(state: BarState, phaseStartedAt: number, now: number): 'listening' | 'processing' | 'notice' | null {
  switch (state.phase) {
    case 'listening': {
      const since = state.startedAt > 0 ? state.startedAt : phaseStartedAt;
      return now - since > STUCK_LISTENING_MS ? 'listening' : null;
    }
    case 'processing':
      return now - phaseStartedAt > STUCK_PROCESSING_MS ? 'processing' : null;
    case 'notice':
      return now - phaseStartedAt > STUCK_NOTICE_MS ? 'notice' : null;
    default:
      return null;
  }
}

// What the live bubble shows: the end of the transcript so far.
export const LIVE_TEXT_CHARS = 140;
export function liveTail(text: string): string {
  return Array.from(text).slice(-LIVE_TEXT_CHARS).join('');
}
