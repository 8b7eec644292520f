// The folder page's sync row: the icon, the status line and the switch, with the dialogs that
// switching asks first.
import { useState } from 'react';
import { machineWord } from '../../account/machineWord';
import { Dialog } from '../../controls/Dialog';
import type { Folder } from '../../data/records';
import { platformStore } from '../../platform/wording';
import type { MainApp } from '../../state/mainApp';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { statusLine } from '../../sync/status';
import { switchOnStep, syncRowView, syncTexts } from '../../sync/wording';
import '../../sync/sync.css';

type Asking = 'sign_in' | 'intro' | 'stop' | null;

export function SyncRow({ app, state, folder }: { app: MainApp; state: MainState; folder: Folder }) {
  const sync = useStore(app.shell, (s) => s.sync);
  const live = useStore(sync.live);
  const status = useStore(sync.status);
  const pending = useStore(sync.pending);
  const machine = machineWord(useStore(platformStore));
  const [asking, setAsking] = useState<Asking>(null);
  const on = folder.sync === true;
  const view = syncRowView(live, sync.signedIn, on);
  if (!view.shown) return null;
  const texts = syncTexts(machine);
  const line = statusLine({
    live,
    signedIn: sync.signedIn,
    folderOn: on,
    status,
    pending: pending[folder.id] ?? 0,
    synced: sync.everSynced(folder.id),
    machine,
    locale: state.env.locale,
  });
  const signIn = () => {
    setAsking(null);
    state.openSettings('account');
  };
  const toggle = () => {
    if (on) {
      setAsking('stop');
      return;
    }
    const step = switchOnStep(sync.signedIn, !sync.needsIntro());
    if (step === 'now') sync.setFolderSync(folder.id, true);
    else setAsking(step);
  };
  return (
    <div className="sync-row">
      <span className={view.lit ? 'sync-row__icon sync-row__icon--lit' : 'sync-row__icon'} aria-hidden="true">
        ⟳
      </span>
      <div className="sync-row__text">
        <strong>{texts.rowTitle}</strong>
        <span className="sync-row__line">
          {line.text}
          {line.signInLink && (
            <>
              {' '}
              <button type="button" className="sync-link" onClick={signIn}>
                {texts.signInLink}
              </button>
            </>
          )}
        </span>
      </div>
      <button type="button" role="switch" aria-checked={on} aria-label={texts.rowTitle} className={on ? 'sync-switch sync-switch--on' : 'sync-switch'} onClick={toggle}>
        <span className="sync-switch__knob" />
      </button>
      {asking === 'sign_in' && (
        <Dialog title={texts.signInAsk.title} size="small" onClose={() => setAsking(null)}>
          <div className="sync-dialog">
            <h3>{texts.signInAsk.title}</h3>
            <p>{texts.signInAsk.body}</p>
            <div className="sync-dialog__actions">
              <button type="button" className="folders__button folders__button--quiet" onClick={() => setAsking(null)}>
                {texts.signInAsk.cancel}
              </button>
              <button type="button" className="folders__button" onClick={signIn}>
                {texts.signInAsk.confirm}
              </button>
            </div>
          </div>
        </Dialog>
      )}
      {asking === 'intro' && (
        <IntroDialog
          name={folder.name}
          machine={machine}
          onClose={() => setAsking(null)}
          onConfirm={() => {
            setAsking(null);
            sync.introShown();
            sync.setFolderSync(folder.id, true);
          }}
        />
      )}
      {asking === 'stop' && (
        <StopDialog app={app} folder={folder} machine={machine} onClose={() => setAsking(null)} />
      )}
    </div>
  );
}

function IntroDialog({ name, machine, onClose, onConfirm }: { name: string; machine: string; onClose: () => void; onConfirm: () => void }) {
  const intro = syncTexts(machine).intro(name);
  return (
    <Dialog title={intro.title} size="small" onClose={onClose}>
      <div className="sync-dialog">
        <h3>{intro.title}</h3>
        {intro.lines.map((text) => (
          <p key={text}>{text}</p>
        ))}
        <div className="sync-dialog__actions">
          <button type="button" className="folders__button folders__button--quiet" onClick={onClose}>
            {intro.cancel}
          </button>
          <button type="button" className="folders__button" onClick={onConfirm}>
            {intro.confirm}
          </button>
        </div>
      </div>
    </Dialog>
  );
}

function StopDialog({ app, folder, machine, onClose }: { app: MainApp; folder: Folder; machine: string; onClose: () => void }) {
  const sync = useStore(app.shell, (s) => s.sync);
  const texts = syncTexts(machine);
  const stop = texts.stop(folder.name);
  const offerErase = sync.signedIn && sync.isLastSynced(folder.id);
  const [erase, setErase] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const confirm = async () => {
    if (erase && offerErase) {
      setBusy(true);
      setFailed(false);
      const ok = await sync.erase();
      setBusy(false);
      if (!ok) {
        setFailed(true);
        return;
      }
      onClose();
      return;
    }
    onClose();
    sync.setFolderSync(folder.id, false);
  };
  return (
    <Dialog title={stop.title} size="small" onClose={onClose} closeOnlyByButton={busy}>
      <div className="sync-dialog">
        <h3>{stop.title}</h3>
        <p>{stop.body}</p>
        {offerErase && (
          <label>
            <input type="checkbox" checked={erase} disabled={busy} onChange={(e) => setErase(e.target.checked)} /> {stop.eraseBox}
            <span className="folders__muted"> {stop.eraseHint}</span>
          </label>
        )}
        {failed && <p className="sync-dialog__error">{texts.eraseFailed}</p>}
        <div className="sync-dialog__actions">
          <button type="button" className="folders__button folders__button--quiet" disabled={busy} onClick={onClose}>
            {stop.cancel}
          </button>
          <button type="button" className="folders__button folders__button--danger" disabled={busy} onClick={() => void confirm()}>
            {stop.confirm}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
