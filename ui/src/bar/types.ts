// What the main window tells the Voice Bar page (`bar-state`) and what the bar page tells the
// main window back. The main window owns these values; the bar page only shows them.

export type BarPhase = 'idle' | 'listening' | 'processing' | 'notice';
export type NoticeTone = 'done' | 'warning' | 'error';
export type PermissionKind = 'input_monitoring' | 'accessibility';

// The note a notice reports as just filed, so the bar can offer Undo and Open folder.
export interface FiledNote {
  folderId: string;
  folderName: string;
  entryId: string;
}

export interface BarNotice {
  headline: string;
  detail: string;
  tone: NoticeTone;
  filed?: FiledNote;
  permission?: PermissionKind;
}

export interface BarState {
  phase: BarPhase;
  handsFree: boolean;
  assistant: boolean;
  // Milliseconds since the epoch when listening started; 0 when unknown.
  startedAt: number;
  notice: BarNotice | null;
  // Grows with every notice, so a late "done" for an older notice can be told apart.
  noticeId: number;
  folders: string[];
  visibleFolders: number;
  chosenFolder: string | null;
}

export const INITIAL_BAR_STATE: BarState = Object.freeze({
  phase: 'idle',
  handsFree: false,
  assistant: false,
  startedAt: 0,
  notice: null,
  noticeId: 0,
  folders: [],
  visibleFolders: 3,
  chosenFolder: null,
}) as BarState;

// Events between the two windows (page to page, relayed by the core to every window).
export const BAR_EVENTS = {
  state: 'bar-state',
  liveText: 'bar-live-text',
  noticeDone: 'bar-notice-done',
  undo: 'bar-undo',
  openFolder: 'bar-open-folder',
  permission: 'bar-permission',
  chooseFolder: 'bar-choose-folder',
} as const;
