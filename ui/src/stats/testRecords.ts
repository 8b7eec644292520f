// History records for the Stats tests, dated on local days so the tests hold in any time zone.
import type { HistoryRecord } from '../data/records';

// Local noon (or the given hour) of a calendar day; month 1 is January.
export function on(year: number, month: number, day: number, hour = 12): number {
  return new Date(year, month - 1, day, hour).getTime();
}

let next = 0;

export function rec(patch: Partial<HistoryRecord> & { at?: number } = {}): HistoryRecord {
  const { at, ...rest } = patch;
  next += 1;
  return {
    id: `r${next}`,
    timestamp: '12:00',
    rawText: '',
    polishedText: '',
    style: 'professional',
    appName: 'Slack',
    latencyMs: 100,
    createdAt: at === undefined ? '' : new Date(at).toISOString(),
    ...rest,
  };
}

// One record per given moment.
export const recordsAt = (...moments: number[]) => moments.map((at) => rec({ at }));
