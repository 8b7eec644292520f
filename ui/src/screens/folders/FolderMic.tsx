// The folder's microphone at the foot of its notes: speak or type a note into this folder;
// while the spoken note records or is filed, a bar shows its phase, then the notice.
import { useEffect, useRef, useState } from 'react';
import { formatElapsed } from '../../bar/timing';
import type { Folder } from '../../data/records';
import { captureNotice, noteSeen, NOTICE_FOLD_MS, NOTICE_GONE_MS, startCapture, type Capture, type FolderNotice } from '../../folders/capture';
import type { MainApp } from '../../state/mainApp';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';

const TICK_MS = 250;

interface Live {
  capture: Capture;
  startedAt: number;
  rawAtStart: string;
}

export function FolderMic({ app, state, folder, onTyped, onAdded }: { app: MainApp; state: MainState; folder: Folder; onTyped: () => void; onAdded: (entryId: string) => void }) {
  const view = useStore(app.flow.view);
  const live = useRef<Live | null>(null);
  const levelOn = useRef(false);
  const [, setTick] = useState(0);
  const [notice, setNotice] = useState<{ n: FolderNotice; folding: boolean } | null>(null);
  const capturing = live.current !== null;

  const wantLevel = (on: boolean) => {
    if (levelOn.current === on) return;
    levelOn.current = on;
    state.env.invoke('main_wants_level', { on }).catch((error: unknown) => state.env.log(`folder mic: level ${on ? 'on' : 'off'} failed: ${String(error)}`));
  };

  // Notes that come and go while the capture runs, to tell "removed" from "nothing heard".
  useEffect(() => {
    if (!capturing) return undefined;
    return state.folders.smartFolders.subscribe(() => {
      if (live.current) noteSeen(live.current.capture, state.folders.smartFolders.get());
    });
  }, [capturing, state]);

  // The clock of the listening bar.
  useEffect(() => {
    if (!capturing || !view.isRecording) return undefined;
    const timer = setInterval(() => setTick((t) => t + 1), TICK_MS);
    return () => clearInterval(timer);
  }, [capturing, view.isRecording]);

  // The end of recording, then of processing.
  useEffect(() => {
    const current = live.current;
    if (!current) return;
    if (!view.isRecording) wantLevel(false);
    if (view.isRecording || view.isProcessing) return;
    live.current = null;
    const n = captureNotice(current.capture, state.folders.smartFolders.get());
    setTick((t) => t + 1);
    if (!n) return;
    setNotice({ n, folding: false });
    if (n.entryId) onAdded(n.entryId);
  }, [view.isRecording, view.isProcessing]);

  useEffect(() => {
    if (!notice || notice.folding) return undefined;
    const fold = setTimeout(() => setNotice((x) => (x ? { ...x, folding: true } : x)), NOTICE_FOLD_MS);
    const gone = setTimeout(() => setNotice(null), NOTICE_GONE_MS);
    return () => {
      clearTimeout(fold);
      clearTimeout(gone);
    };
  }, [notice]);

  // Leaving the page while the microphone feeds the wave stops the feed.
  useEffect(() => () => wantLevel(false), []);

  const start = () => {
    if (view.isRecording || view.isProcessing) return;
    setNotice(null);
    live.current = { capture: startCapture(folder), startedAt: state.env.now(), rawAtStart: view.rawTranscript };
    app.startFolderNote(folder.name);
    wantLevel(true);
    setTick((t) => t + 1);
  };
  const finish = () => void app.stopDictation();
  const cancel = () => {
    if (live.current) live.current.capture.cancelled = true;
    app.cancelDictation();
  };

  const current = live.current;
  if (current && (view.isRecording || view.isProcessing)) {
    const text = view.rawTranscript !== current.rawAtStart ? view.rawTranscript : '';
    return (
      <div className="folder-mic folder-mic--live" role="status" onClick={view.isRecording ? finish : undefined}>
        <span className="folder-mic__phase">{view.isRecording ? formatElapsed(state.env.now() - current.startedAt) : 'Filing'}</span>
        <span className="folder-mic__text">{view.isRecording ? text || `Speaking into ${folder.name}…` : 'Filing your note…'}</span>
        {view.isRecording && (
          <>
            <button type="button" className="folders__button folders__button--quiet" onClick={(e) => (e.stopPropagation(), cancel())}>
              Cancel
            </button>
            <button type="button" className="folders__button" onClick={(e) => (e.stopPropagation(), finish())}>
              Finish
            </button>
          </>
        )}
      </div>
    );
  }

  if (notice) {
    const { n, folding } = notice;
    const entryId = n.entryId;
    return (
      <div className={`folder-mic folder-mic--notice folder-mic--${n.tone}${folding ? ' folder-mic--folding' : ''}`} role="status">
        <span className="folder-mic__symbol" aria-hidden="true">
          {n.tone === 'done' ? '✓' : '!'}
        </span>
        <span className="folder-mic__text">
          <strong>{n.headline}</strong> {n.detail}
        </span>
        {entryId && (
          <button
            type="button"
            className="folders__button folders__button--quiet"
            onClick={() => {
              state.folders.deleteFolderEntry(folder.id, entryId);
              setNotice(null);
            }}
          >
            Undo
          </button>
        )}
      </div>
    );
  }

  const busy = view.isRecording || view.isProcessing;
  return (
    <div className="folder-mic">
      <button type="button" className="folders__button folders__button--quiet" onClick={onTyped}>
        Type a note instead
      </button>
      <button
        type="button"
        className={`folder-mic__button${folder.entries.length === 0 ? ' folder-mic__button--invite' : ''}`}
        title={`Speak a note into ${folder.name}`}
        aria-label={`Speak a note into ${folder.name}`}
        disabled={busy}
        onClick={start}
      >
        🎙
      </button>
    </div>
  );
}
