// The dictation flow's records: what the screens read, and what a finished transcript became.
import type { AppContextRecord } from '../bridge/commands';
import type { Style } from '../data/records';

export type Intent = 'dictation' | 'assistant';
export type RecordingMode = 'idle' | 'holding' | 'latched';

export interface VoiceInputView {
  listening: boolean;
  transcribing: boolean;
  problem: '' | 'mic' | 'missed';
}

// The flow state the screens read (through a store).
export interface FlowView {
  isRecording: boolean;
  isProcessing: boolean;
  recordingDuration: number;
  recordingIntent: Intent;
  mode: RecordingMode;
  statusText: string;
  rawTranscript: string;
  polishedTranscript: string;
  polishVariants: Record<Style, string>;
  polishStyle: Style;
  lastLatency: number;
  engineOnline: boolean | null;
  voiceInput: VoiceInputView;
}

export type PipelineOutcome = 'none' | 'secure' | 'created' | 'filed' | 'draft' | 'copied' | 'inserted' | 'cancelled';

export interface PipelineResult {
  result: PipelineOutcome;
  aiFailed: boolean;
  accountProblem: boolean;
  reason: string;
  pasteBlocked: boolean;
  back: string;
  folder?: string;
  folderId?: string;
  entryId?: string;
  preview?: string;
}

export function pipelineResult(result: PipelineOutcome, patch: Partial<PipelineResult> = {}): PipelineResult {
  return { result, aiFailed: false, accountProblem: false, reason: '', pasteBlocked: false, back: '', ...patch };
}

// A target is one the user dictates into: never this application, never an unknown one.
export function acceptsTarget(target: AppContextRecord | null | undefined): target is AppContextRecord {
  if (!target || typeof target.app_name !== 'string') return false;
  const name = target.app_name.toLowerCase();
  return name.trim() !== '' && name !== 'unknown' && !name.includes('kelvo-flow') && !name.includes('kelvo flow');
}

export const EMPTY_FIELD = Object.freeze({
  found: false,
  before_text: '',
  next_char: '',
  hint: '',
  single_line: false,
  secure: false,
  search: false,
  no_text_box: false,
  ax: false,
});
