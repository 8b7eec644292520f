// Home's texts that follow the dictation flow and the records: the title, the latest
// dictation's sub-line, a history row's details, and what "Report this answer" attaches.
import type { HistoryRecord } from '../data/records';
import type { FlowView } from '../flow/types';

export const SAVED_MESSAGES = 'Saved Messages';

export function homeTitle(hasHistory: boolean, firstName: string): string {
  const greeting = hasHistory ? 'Welcome back' : 'Welcome';
  const name = firstName.trim();
  return name ? `${greeting}, ${name}` : greeting;
}

export function latestSubline(view: Pick<FlowView, 'isRecording' | 'recordingDuration' | 'lastLatency'>): string {
  if (view.isRecording) return `Listening… ${view.recordingDuration}s`;
  if (view.lastLatency >= 100) return `Polished in ${(view.lastLatency / 1000).toFixed(1)} s`;
  return 'Dictate here to try a style';
}

// What "Kelvo Flow wrote" shows under the style buttons.
export function writtenText(view: Pick<FlowView, 'isRecording' | 'isProcessing' | 'polishedTranscript'>): string {
  if (view.isProcessing && !view.isRecording) return 'Polishing…';
  return view.polishedTranscript || '—';
}

export function detailsLine(record: HistoryRecord): string {
  const app = record.appName?.trim() || 'Unknown app';
  const base = `${app} · ${record.style ?? ''}`;
  const folder = record.folderRouted?.trim();
  return folder && folder !== SAVED_MESSAGES ? `${base} · saved to ${folder}` : base;
}

export function reportAttachment(record: HistoryRecord): string {
  return `${record.rawText}\n\n→ ${record.polishedText}`;
}
