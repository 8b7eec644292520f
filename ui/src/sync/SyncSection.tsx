// Settings → Account, signed in: how many folders sync, the status for all of them, and the
// removal of everything sync keeps on the server.
import { useState } from 'react';
import { machineWord } from '../account/machineWord';
import { Dialog } from '../controls/Dialog';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { statusLine } from './status';
import { sumPending, syncTexts } from './wording';
import './sync.css';

export function SyncSection({ app }: { app: MainApp }) {
  const shell = useStore(app.shell);
  const sync = shell.sync;
  const live = useStore(sync.live);
  const status = useStore(sync.status);
  const pending = useStore(sync.pending);
  const folders = useStore(shell.state.folders.smartFolders);
  const machine = machineWord(useStore(platformStore));
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<'erased' | 'failed' | null>(null);
  if (!sync.signedIn) return null;
  const texts = syncTexts(machine).account;
  const syncing = folders.filter((f) => f.sync).length;
  const erase = async () => {
    setBusy(true);
    const ok = await sync.erase();
    setBusy(false);
    setAsking(false);
    setOutcome(ok ? 'erased' : 'failed');
  };
  return (
    <div className="account-block sync-section">
      <h3>{texts.heading}</h3>
      {!live ? (
        <p className="account-muted">{texts.notOffered}</p>
      ) : (
        <>
          <p>{texts.count(syncing)}</p>
          {syncing > 0 && (
            <p className="sync-section__line">
              {statusLine({ live, signedIn: true, folderOn: true, status, pending: sumPending(pending), synced: sync.everSynced(), machine, locale: shell.state.env.locale }).text}
            </p>
          )}
          <p className="account-muted">{texts.choose}</p>
          <button type="button" className="account-link" onClick={() => setAsking(true)}>
            {texts.eraseLink}
          </button>
          {outcome === 'erased' && <p className="account-notice">{texts.erased}</p>}
          {outcome === 'failed' && <p className="account-error">{syncTexts(machine).eraseFailed}</p>}
        </>
      )}
      {asking && (
        <Dialog title={texts.eraseAsk.title} size="small" onClose={() => setAsking(false)} closeOnlyByButton={busy}>
          <div className="sync-dialog">
            <h3>{texts.eraseAsk.title}</h3>
            <p>{texts.eraseAsk.body}</p>
            <div className="sync-dialog__actions">
              <button type="button" className="account-button" disabled={busy} onClick={() => setAsking(false)}>
                {texts.eraseAsk.cancel}
              </button>
              <button type="button" className="account-button account-button--danger" disabled={busy} onClick={() => void erase()}>
                {texts.eraseAsk.confirm}
              </button>
            </div>
          </div>
        </Dialog>
      )}
    </div>
  );
}
