// The status toast: a status line of the dictation flow that begins with one of the notice
// marks shows for 6 s. While a folder note from the Folders screen is being taken, that
// screen shows its own progress, so only warnings come up.
import type { FlowView } from '../flow/types';
import type { Timers } from '../flow/timeLimits';
import { createStore, type Store } from './store';

export const TOAST_MS = 6000;
export const TOAST_MARKS = ['⚠️', '✨', '📁', '🌐'] as const;
const WARNING = '⚠️';

export interface ToastFacts {
  text: string;
  // A folder note is being recorded or filed while the Folders screen is in front.
  folderCapture: boolean;
}

export function toastFor({ text, folderCapture }: ToastFacts): string | null {
  if (!TOAST_MARKS.some((mark) => text.startsWith(mark))) return null;
  if (folderCapture && !text.startsWith(WARNING)) return null;
  return text;
}

export function isFolderCapture(view: Pick<FlowView, 'recordingIntent' | 'isRecording' | 'isProcessing'>, onFoldersScreen: boolean): boolean {
  return onFoldersScreen && view.recordingIntent === 'assistant' && (view.isRecording || view.isProcessing);
}

export interface StatusToast {
  toast: Store<string | null>;
  dismiss(): void;
  stop(): void;
}

export function createStatusToast(view: Store<FlowView>, onFoldersScreen: () => boolean, timers: Timers): StatusToast {
  const toast = createStore<string | null>(null);
  let last = view.get().statusText;
  let timer: unknown = null;
  const clear = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
  };
  const dismiss = () => {
    clear();
    toast.set(null);
  };
  const unsubscribe = view.subscribe(() => {
    const v = view.get();
    if (v.statusText === last) return;
    last = v.statusText;
    const text = toastFor({ text: v.statusText, folderCapture: isFolderCapture(v, onFoldersScreen()) });
    if (text === null) return;
    clear();
    toast.set(text);
    timer = timers.setTimeout(() => {
      timer = null;
      toast.set(null);
    }, TOAST_MS);
  });
  return {
    toast,
    dismiss,
    stop() {
      unsubscribe();
      clear();
    },
  };
}
