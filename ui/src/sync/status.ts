// The sync status, the errors mapped onto it, and the status line's texts.
import { errorCode } from '../bridge/reply';
import { clockText } from '../data/dates';

export type SyncProblem = 'sign_in' | 'hourly_limit' | 'offline' | 'unavailable' | 'failed' | 'full';

export type SyncStatus =
  | { kind: 'off' }
  | { kind: 'working' }
  | { kind: 'idle'; at: number; notes?: number; bytes?: number; limit?: number }
  | { kind: 'problem'; problem: SyncProblem; resetsAt?: number };

export function problemOf(error: unknown): SyncStatus & { kind: 'problem' } {
  const text = String(error);
  switch (errorCode(error)) {
    case 'sign_in':
      return { kind: 'problem', problem: 'sign_in' };
    case 'hourly_limit': {
      const resets = Date.parse(text.slice(text.indexOf(':') + 1).trim());
      return Number.isNaN(resets) ? { kind: 'problem', problem: 'hourly_limit' } : { kind: 'problem', problem: 'hourly_limit', resetsAt: resets };
    }
    case 'no_internet':
      return { kind: 'problem', problem: 'offline' };
    case 'sync_unavailable':
      return { kind: 'problem', problem: 'unavailable' };
    default:
      return { kind: 'problem', problem: 'failed' };
  }
}

const MB = 1_048_576;

export function sizeText(bytes: number): string {
  if (bytes >= 10 * MB) return `${Math.round(bytes / MB)} MB`;
  if (bytes >= MB) return `${(bytes / MB).toFixed(1).replace(/\.0$/, '')} MB`;
  return `${Math.ceil(Math.max(0, bytes) / 1024)} KB`;
}

export interface StatusLineInput {
  live: boolean;
  signedIn: boolean;
  folderOn: boolean;
  status: SyncStatus;
  pending: number;
  // Whether anything of this folder (or any folder) was ever exchanged.
  synced: boolean;
  machine: string;
  locale?: string;
}


export interface StatusLine {
  text: string;
  // "Sign in" link to Settings at Account.
  signInLink?: boolean;
}

export function statusLine(input: StatusLineInput): StatusLine {
  const { status } = input;
  const here = `this ${input.machine}`;
  if (!input.live) return { text: `Sync is off for now. This folder stays on ${here}.` };
  if (!input.signedIn) return { text: `Sign in to sync this folder with your phone or another ${input.machine}`, signInLink: true };
  if (!input.folderOn) return { text: `Off · this folder stays on ${here}` };
  if (status.kind === 'working') return { text: 'Syncing…' };
  if (status.kind === 'problem') {
    switch (status.problem) {
      case 'offline':
        return { text: `Offline · changes wait on ${here}` };
      case 'sign_in':
        return { text: 'Sign in again to sync' };
      case 'unavailable':
        return { text: `Sync is paused on the Kelvo Flow server. Your notes are safe on ${here}.` };
      case 'hourly_limit':
        return {
          text: status.resetsAt !== undefined
            ? `Lots of changes this hour. Sync carries on at ${clockText(status.resetsAt, { locale: input.locale })}.`
            : 'Lots of changes this hour. Sync carries on soon.',
        };
      case 'failed':
        return { text: "Couldn't sync just now. It tries again in a few minutes." };
      case 'full':
        return { text: `Sync is full (20,000 notes or 25 MB). New notes stay on ${here}.` };
    }
  }
  if (input.pending > 0) return { text: `Waiting to sync · ${input.pending} ${input.pending === 1 ? 'change' : 'changes'}` };
  if (status.kind !== 'idle' || !input.synced) return { text: 'On · syncs when the app is open' };
  let text = `Synced ${clockText(status.at, { locale: input.locale })}`;
  if (status.notes !== undefined && status.bytes !== undefined && status.limit !== undefined) {
    text += ` · ${status.notes} ${status.notes === 1 ? 'note' : 'notes'} · ${sizeText(status.bytes)} of ${sizeText(status.limit)}`;
  }
  return { text };
}
