// The Folders screen's small dialogs: New folder, Rename, Delete, a typed note, Pick a day.
import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { Dialog } from '../../controls/Dialog';
import { FOLDER_NAME_MAX } from '../../data/folders';
import type { Folder } from '../../data/records';
import { deleteAllDetail, deleteFolderDetail, newFolderHint } from '../../folders/wording';
import { platformStore } from '../../platform/wording';
import { useStore } from '../../state/useStore';
import { isSavedMessages } from '../../text';

function Actions({ onCancel, children }: { onCancel: () => void; children: ReactNode }) {
  return (
    <div className="folders-dialog__actions">
      <button type="button" className="folders__button folders__button--quiet" onClick={onCancel}>
        Cancel
      </button>
      {children}
    </div>
  );
}

export function NewFolderDialog({ onClose, onCreate }: { onClose: () => void; onCreate: (name: string) => void }) {
  const [name, setName] = useState('');
  const facts = useStore(platformStore);
  const ok = name.trim() !== '';
  return (
    <Dialog title="New folder" size="small" onClose={onClose}>
      <form
        className="folders-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          if (ok) onCreate(name);
        }}
      >
        <h3>New folder</h3>
        <label>
          Name
          <input autoFocus maxLength={FOLDER_NAME_MAX} placeholder="e.g. Suppliers" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <p className="folders__muted">{newFolderHint(facts, name)}</p>
        <Actions onCancel={onClose}>
          <button type="submit" className="folders__button" disabled={!ok}>
            Create folder
          </button>
        </Actions>
      </form>
    </Dialog>
  );
}

export function RenameDialog({ folder, onClose, rename }: { folder: Folder; onClose: () => void; rename: (name: string) => Promise<boolean> }) {
  const [name, setName] = useState(folder.name);
  const [refused, setRefused] = useState(false);
  const [busy, setBusy] = useState(false);
  const ok = name.trim() !== '' && !busy;
  return (
    <Dialog title="Rename folder" size="small" onClose={onClose}>
      <form
        className="folders-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          if (!ok) return;
          setBusy(true);
          void rename(name).then((done) => {
            setBusy(false);
            if (done) onClose();
            else setRefused(true);
          });
        }}
      >
        <h3>Rename folder</h3>
        <input
          autoFocus
          aria-label="Folder name"
          maxLength={FOLDER_NAME_MAX}
          value={name}
          onChange={(e) => {
            setName(e.target.value);
            setRefused(false);
          }}
        />
        <p className="folders__muted">Its notes, tasks and AI Magic results stay with it.</p>
        {refused && (
          <p className="folders__error" role="alert">
            Another folder already has that name.
          </p>
        )}
        <Actions onCancel={onClose}>
          <button type="submit" className="folders__button" disabled={!ok}>
            Rename
          </button>
        </Actions>
      </form>
    </Dialog>
  );
}

export function DeleteDialog({ folder, onClose, onDelete }: { folder: Folder; onClose: () => void; onDelete: () => void }) {
  const facts = useStore(platformStore);
  const saved = isSavedMessages(folder);
  const title = saved ? `Delete all notes in ${folder.name}?` : `Delete the ${folder.name} folder?`;
  return (
    <Dialog title={title} size="small" onClose={onClose}>
      <div className="folders-dialog">
        <h3>{title}</h3>
        <p className="folders__muted">{saved ? deleteAllDetail(facts) : deleteFolderDetail(facts)}</p>
        <Actions onCancel={onClose}>
          <button type="button" className="folders__button folders__button--danger" onClick={onDelete}>
            {saved ? '🗑 Delete all' : '🗑 Delete folder'}
          </button>
        </Actions>
      </div>
    </Dialog>
  );
}

export function TypedNoteDialog({ folder, onClose, onAdd }: { folder: Folder; onClose: () => void; onAdd: (text: string) => void }) {
  const [text, setText] = useState('');
  const ok = text.trim() !== '';
  const add = () => {
    if (ok) onAdd(text);
  };
  // Cmd+Enter (Ctrl+Enter off the Mac) adds the note.
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      add();
    }
  };
  const title = `A note for ${folder.name}`;
  return (
    <Dialog title={title} size="small" onClose={onClose}>
      <div className="folders-dialog">
        <h3>{title}</h3>
        <textarea autoFocus rows={5} placeholder="Type your note" aria-label="Type your note" value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKey} />
        <Actions onCancel={onClose}>
          <button type="button" className="folders__button" disabled={!ok} onClick={add}>
            Add
          </button>
        </Actions>
      </div>
    </Dialog>
  );
}

export function PickDayDialog({ today, initial, onClose, onPick }: { today: string; initial: string | null; onClose: () => void; onPick: (day: string) => void }) {
  const [day, setDay] = useState(initial ?? today);
  const ok = /^\d{4}-\d{2}-\d{2}$/.test(day) && day <= today;
  return (
    <Dialog title="Pick a day" size="small" onClose={onClose}>
      <form
        className="folders-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          if (ok) onPick(day);
        }}
      >
        <h3>Pick a day</h3>
        <input type="date" aria-label="Day" max={today} value={day} onChange={(e) => setDay(e.target.value)} />
        <Actions onCancel={onClose}>
          <button type="submit" className="folders__button" disabled={!ok}>
            Show this day
          </button>
        </Actions>
      </form>
    </Dialog>
  );
}
