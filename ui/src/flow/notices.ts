// The notices the Voice Bar shows for a finished dictation, a rescue and a lost permission,
// and the headline of a Kelvo Engine error.
import type { BarNotice, PermissionKind } from '../bar/types';
import { say, type PlatformFacts } from '../platform/wording';
import type { PipelineResult } from './types';

export function engineErrorHeadline(code: string): string {
  switch (code) {
    case 'no_internet':
      return 'No internet connection';
    case 'service_busy':
      return "Kelvo Flow is at today's limit";
    case 'ai_unavailable':
    case 'accounts_unavailable':
      return "The Kelvo Engine didn't respond";
    case 'sign_in':
      return 'Sign in to use the Kelvo Engine';
    default:
      return 'Kelvo Flow server error';
  }
}

const PREVIEW_CHARS = 60;

function preview(text: string): string {
  return [...text.replace(/\s+/gu, ' ').trim()].slice(0, PREVIEW_CHARS).join('');
}

export interface NoticeFacts {
  storeHistory: boolean;
  // Seconds since the key was released.
  seconds: number;
  facts: PlatformFacts;
}

// What the bar says about a pipeline result; null when it says nothing.
export function resultNotice(r: PipelineResult, { storeHistory, seconds, facts }: NoticeFacts): BarNotice | null {
  const s = seconds.toFixed(1);
  const filed = r.folderId && r.entryId ? { folderId: r.folderId, folderName: r.folder ?? '', entryId: r.entryId } : undefined;
  if (r.aiFailed && (r.result === 'inserted' || r.result === 'filed' || r.result === 'draft')) {
    return {
      headline: r.accountProblem ? 'Basic clean-up' : 'Offline · basic clean-up',
      detail: `${r.reason} · ${r.back}`,
      tone: 'warning',
      ...(r.result === 'filed' && filed ? { filed } : {}),
    };
  }
  switch (r.result) {
    case 'inserted':
      return { headline: 'Inserted', detail: storeHistory ? `Saved to Saved Messages · ${s} s` : `In ${s} s`, tone: 'done' };
    case 'copied':
      return {
        headline: say('copiedHeadline', facts),
        detail: r.pasteBlocked
          ? "Kelvo Flow isn't allowed to paste yet (Settings → System → Permissions)"
          : 'The text box had closed, so the text is on your clipboard',
        tone: 'warning',
      };
    case 'filed':
      return { headline: r.folder ?? '', detail: `Added · “${preview(r.preview ?? '')}”`, tone: 'done', ...(filed ? { filed } : {}) };
    case 'created':
      return { headline: 'Folder created', detail: `Created the ${r.folder ?? ''} folder`, tone: 'done' };
    case 'draft':
      return { headline: 'Added to your draft', detail: `In ${s} s`, tone: 'done' };
    case 'secure':
      return { headline: 'Not typed', detail: "That's a password field, so nothing was typed or saved", tone: 'warning' };
    default:
      return null;
  }
}

// The words after "back" in a notice of a basic clean-up: what happened all the same.
export function backText(result: 'inserted' | 'filed' | 'draft', storeHistory: boolean, folder = ''): string {
  if (result === 'inserted') return storeHistory ? 'Inserted and saved to Saved Messages' : 'Inserted';
  if (result === 'filed') return `Added to ${folder}`;
  return 'Added to your draft';
}

const TOO_LONG = 'That took too long, so Kelvo Flow stopped it. Please try again.';

export function rescueNotice(reason: string): BarNotice | null {
  switch (reason) {
    case 'limit':
      return { headline: 'Stopped', detail: 'Listening stopped at the 5-minute limit. Please try again.', tone: 'error' };
    case 'no_answer':
    case 'fn':
    case 'confirm':
      return { headline: 'Stopped', detail: TOO_LONG, tone: 'error' };
    case 'mic_lost':
      return { headline: 'Microphone stopped', detail: 'The microphone closed while listening. Please try again.', tone: 'error' };
    default:
      return null;
  }
}

export function permissionNotice(kind: PermissionKind, facts: PlatformFacts): BarNotice {
  return kind === 'input_monitoring'
    ? { headline: say('keyOffHeadline', facts), detail: say('keyOffDetail', facts), tone: 'warning', permission: kind }
    : { headline: 'Pasting is switched off', detail: say('pasteOffDetail', facts), tone: 'warning', permission: kind };
}
