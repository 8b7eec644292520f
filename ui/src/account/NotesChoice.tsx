// The first sign-in on a machine with signed-out notes asks where they go. Only its buttons
// answer it: Escape and the backdrop leave it open. It stands above the welcome setup.
import { Dialog } from '../controls/Dialog';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { machineWord } from './machineWord';
import './account.css';

export function NotesChoice({ app }: { app: MainApp }) {
  const open = useStore(app.shell, (s) => s.notesChoice);
  const email = useStore(app.shell, (s) => s.space.spaceEmail);
  const machine = machineWord(useStore(platformStore));
  if (!open) return null;
  const noClose = () => undefined;
  return (
    <div className="notes-choice-layer">
    <Dialog title={`Your notes on this ${machine}`} size="small" closeOnlyByButton onClose={noClose} className="notes-choice">
      <h2>Your notes on this {machine}</h2>
      <p>This {machine} has notes, history and folders from before you signed in. Each account on Kelvo Flow keeps its own.</p>
      <dl className="notes-choice__options">
        <dt>Bring them into {email}</dt>
        <dd>They move into this account, and you'll see them whenever it's signed in.</dd>
        <dt>Start fresh</dt>
        <dd>This account starts empty. Your earlier notes stay on this {machine} for when you're signed out.</dd>
      </dl>
      <div className="notes-choice__buttons">
        <button type="button" className="account-button" onClick={() => app.chooseNotes('fresh')}>
          Start fresh
        </button>
        <button type="button" className="account-button account-button--primary" onClick={() => app.chooseNotes('brought')}>
          Bring them in
        </button>
      </div>
    </Dialog>
    </div>
  );
}
