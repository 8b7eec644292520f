// The top bar's texts: the recording or polishing chip, and the account button.
import type { FlowView } from '../flow/types';

export type TopBarChip = { kind: 'recording'; text: string } | { kind: 'polishing'; text: string } | null;

export function topBarChip(view: Pick<FlowView, 'isRecording' | 'isProcessing' | 'recordingIntent' | 'recordingDuration'>): TopBarChip {
  if (view.isRecording) {
    const what = view.recordingIntent === 'assistant' ? 'Folder note' : 'Listening';
    return { kind: 'recording', text: `${what} · ${view.recordingDuration}s` };
  }
  if (view.isProcessing) return { kind: 'polishing', text: 'Polishing…' };
  return null;
}

export interface AccountButton {
  title: string;
  // The first letter, upper case, of the first name or else the e-mail; empty when signed out.
  initial: string;
}

export function accountButton(signedIn: boolean, email: string, firstName: string): AccountButton {
  if (!signedIn) return { title: 'Sign in', initial: '' };
  const source = firstName.trim() || email.trim();
  const first = [...source][0] ?? '';
  return { title: `Signed in as ${email}`, initial: first.toLocaleUpperCase() };
}
