// Reading the bar state another window sent: every field is checked, so a damaged or hostile
// payload is refused or read with safe values, never shown half-broken.
import { INITIAL_BAR_STATE, type BarNotice, type BarPhase, type BarState, type FiledNote, type NoticeTone } from './types';

const PHASES: readonly BarPhase[] = ['idle', 'listening', 'processing', 'notice'];
const TONES: readonly NoticeTone[] = ['done', 'warning', 'error'];

// More folders than anyone keeps; the rest of a huge list is dropped rather than rendered.
export const MAX_FOLDERS = 500;
// Longer texts are cut: the bar shows two lines at most.
export const MAX_TEXT = 1000;

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value.slice(0, MAX_TEXT) : null;
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function readFiled(value: unknown): FiledNote | undefined {
  if (!isRecord(value)) return undefined;
  const folderId = text(value.folderId);
  const folderName = text(value.folderName);
  const entryId = text(value.entryId);
  if (folderId === null || folderName === null || entryId === null) return undefined;
  return { folderId, folderName, entryId };
}

export function readNotice(value: unknown): BarNotice | null {
  if (!isRecord(value)) return null;
  const headline = text(value.headline) ?? '';
  const detail = text(value.detail) ?? '';
  const tone = TONES.includes(value.tone as NoticeTone) ? (value.tone as NoticeTone) : 'warning';
  const notice: BarNotice = { headline, detail, tone };
  const filed = readFiled(value.filed);
  if (filed) notice.filed = filed;
  if (value.permission === 'input_monitoring' || value.permission === 'accessibility') {
    notice.permission = value.permission;
  }
  return notice;
}

function readFolders(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const folders: string[] = [];
  const seen = new Set<string>();
  // A bounded walk: a huge array costs no more than its first entries.
  for (let i = 0; i < value.length && i < MAX_FOLDERS * 4 && folders.length < MAX_FOLDERS; i++) {
    const name = value[i];
    if (typeof name !== 'string' || name.trim() === '' || seen.has(name)) continue;
    seen.add(name);
    folders.push(name.slice(0, MAX_TEXT));
  }
  return folders;
}

// The state in a `bar-state` payload, or null when it is not one (not an object, no known phase).
export function readBarState(payload: unknown): BarState | null {
  if (!isRecord(payload)) return null;
  if (!PHASES.includes(payload.phase as BarPhase)) return null;
  const visible = Math.round(finiteOr(payload.visibleFolders, INITIAL_BAR_STATE.visibleFolders));
  const startedAt = finiteOr(payload.startedAt, 0);
  return {
    phase: payload.phase as BarPhase,
    handsFree: payload.handsFree === true,
    assistant: payload.assistant === true,
    startedAt: startedAt > 0 ? startedAt : 0,
    notice: readNotice(payload.notice),
    noticeId: finiteOr(payload.noticeId, 0),
    folders: readFolders(payload.folders),
    visibleFolders: Math.min(6, Math.max(2, visible)),
    chosenFolder: typeof payload.chosenFolder === 'string' ? payload.chosenFolder.slice(0, MAX_TEXT) : null,
  };
}

// Back to the idle look; the notice counter keeps counting.
export function resetBarState(current: BarState): BarState {
  return { ...INITIAL_BAR_STATE, folders: [], noticeId: current.noticeId };
}
