// Moving results to the AI Magic history.
import type { MagicResult } from '../data/records';
import { englishDayMonth } from '../data/dates';

export const HISTORY_PER_SCOPE = 100;

const identity = (r: MagicResult) => r.id ?? r.timestamp;

export function withMoved(history: readonly MagicResult[], result: MagicResult, now: number): MagicResult[] {
  const used = new Set(history.filter((r) => r.scope === result.scope).map(identity));
  let id = identity(result);
  while (used.has(id)) id += 1;
  const moved: MagicResult = { ...result, id, movedAt: Math.max(1, now) };
  const sorted = [...history, moved].sort((a, b) => b.timestamp - a.timestamp || identity(a) - identity(b));
  const kept = new Map<string, number>();
  return sorted.filter((r) => {
    const n = (kept.get(r.scope) ?? 0) + 1;
    kept.set(r.scope, n);
    return n <= HISTORY_PER_SCOPE;
  });
}

// Under a minute "Just now", then minutes, hours, "Yesterday", days, else day and short month.
export function relativeTime(at: number, now: number): string {
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} hr ago`;
  if (hours < 48) return 'Yesterday';
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days} days ago`;
  return englishDayMonth(at);
}
