// What the bar shows for a state: which buttons, which symbol, which label. Pure, so the
// rules are read and tested in one place and the component only draws them.
import type { BarView } from './barController';
import { formatElapsed, liveTail } from './timing';

export interface FolderPage {
  name: string;
}

export type BarSymbol = 'orb' | 'done' | 'warning' | 'error' | 'microphone';

export interface BarLayout {
  active: boolean;
  lit: boolean;
  symbol: BarSymbol;
  symbolQuiet: boolean;
  symbolPulse: boolean;
  showNotice: boolean;
  label: string | null;
  liveBubble: string | null;
  cancel: boolean;
  finish: boolean;
  undo: boolean;
  openFolder: boolean;
  permissionChips: boolean;
  folderButton: boolean;
  folderButtonLit: boolean;
  folderChips: boolean;
  intoFolder: string | null;
}

export function barLayout(view: BarView, folderPage: FolderPage | null): BarLayout {
  const { bar } = view;
  const listening = bar.phase === 'listening';
  const processing = bar.phase === 'processing';
  const notice = bar.phase === 'notice' ? bar.notice : null;
  const folderNote = bar.assistant || folderPage !== null;

  let symbol: BarSymbol = 'microphone';
  if (processing) symbol = 'orb';
  else if (notice?.tone === 'done') symbol = 'done';
  else if (notice?.tone === 'warning') symbol = 'warning';
  else if (notice?.tone === 'error') symbol = 'error';

  let label: string | null = null;
  if (listening) label = formatElapsed(view.now - (bar.startedAt > 0 ? bar.startedAt : view.phaseStartedAt));
  else if (processing) label = folderNote ? 'Filing' : 'Polishing';

  const live = listening && view.liveText.trim() !== '' ? liveTail(view.liveText) : null;
  const filedOrPermission = Boolean(notice?.filed || notice?.permission);

  return {
    active: bar.phase !== 'idle',
    lit: listening || (processing && folderNote),
    symbol,
    symbolQuiet: listening && bar.assistant,
    symbolPulse: listening && !bar.assistant,
    showNotice: notice !== null,
    label,
    liveBubble: live,
    cancel: (listening && bar.handsFree) || processing,
    finish: listening && bar.handsFree,
    undo: Boolean(notice?.filed),
    openFolder: Boolean(notice?.filed) && folderPage === null,
    permissionChips: Boolean(notice?.permission),
    folderButton:
      folderPage === null &&
      !filedOrPermission &&
      (bar.phase === 'idle' || bar.phase === 'notice' || ((listening || processing) && bar.assistant)),
    folderButtonLit: listening && bar.assistant,
    folderChips: listening && bar.assistant && folderPage === null,
    intoFolder: listening && folderPage !== null ? folderPage.name : null,
  };
}
