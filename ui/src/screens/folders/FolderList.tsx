// No folder open: coming up, the AI Magic launcher, the tip, and the tabs Past notes and Folders.
import { useState } from 'react';
import { SearchToggle } from '../../controls/SearchToggle';
import type { Folder } from '../../data/records';
import type { ListTab as Tab } from '../../folders/screenState';
import { folderCount, listTime, pastNotes, searchFolders } from '../../folders/lists';
import type { NoteView } from '../../folders/noteViews';
import { folderNoteKeys } from '../../folders/wording';
import { platformStore } from '../../platform/wording';
import type { MainApp } from '../../state/mainApp';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { isSavedMessages } from '../../text';
import { ComingUp } from './ComingUp';
import { NewFolderDialog } from './FolderDialogs';
import { MagicLauncher } from './MagicLauncher';
import { TickBox } from './TickBox';


interface Props {
  app: MainApp;
  state: MainState;
  folders: Folder[];
  notes: NoteView[];
  now: number;
  today: string;
  onOpen: (id: string) => void;
  tab: Tab;
  setTab: (tab: Tab) => void;
}

export function FolderList({ app, state, folders, notes, now, today, onOpen, tab, setTab }: Props) {
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const [creating, setCreating] = useState(false);
  const facts = useStore(platformStore);
  const syncOffered = useStore(state.settings.syncLive);
  const [a, b] = folderNoteKeys(facts);
  const choose = (next: Tab) => {
    setTab(next);
    setSearching(false);
    setQuery('');
  };
  return (
    <div className="folders__list">
      <ComingUp state={state} folders={folders} today={today} onOpen={onOpen} />
      <MagicLauncher label="Let the Kelvo Engine organise your notes" app={app} state={state} scope="*" />
      <div className="folders-card folders-today">
        <h3>Today</h3>
        <p>
          Hold <kbd>{a}</kbd> + <kbd>{b}</kbd> anywhere and say <strong>“add to Work: send the invoice on Friday”</strong>
        </p>
        <p className="folders__muted">Kelvo Flow polishes it and files it in that folder. Every note is a task: tick it off when it’s done.</p>
      </div>
      <div className="folders__tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'notes'} className="folders__tab" onClick={() => choose('notes')}>
          Past notes
        </button>
        <button type="button" role="tab" aria-selected={tab === 'folders'} className="folders__tab" onClick={() => choose('folders')}>
          Folders
        </button>
        <SearchToggle
          open={searching}
          query={query}
          placeholder={tab === 'notes' ? 'Search notes' : 'Search folders'}
          onOpenChange={setSearching}
          onQueryChange={setQuery}
        />
      </div>
      {tab === 'notes' ? (
        <PastNotes state={state} folders={folders} notes={notes} query={query} now={now} />
      ) : (
        <FolderGrid folders={folders} query={query} syncOffered={syncOffered} onOpen={onOpen} onNew={() => setCreating(true)} />
      )}
      {creating && (
        <NewFolderDialog
          onClose={() => setCreating(false)}
          onCreate={(name) => {
            const id = state.folders.createFolder(name);
            setCreating(false);
            if (id) onOpen(id);
          }}
        />
      )}
    </div>
  );
}

function PastNotes({ state, folders, notes, query, now }: { state: MainState; folders: Folder[]; notes: NoteView[]; query: string; now: number }) {
  const listed = pastNotes(folders, query);
  if (listed.length === 0) return <p className="folders__empty">{query.trim() ? 'No notes match your search' : 'Your notes will appear here'}</p>;
  const atOf = new Map(notes.map((v) => [v.entry, v.at]));
  return (
    <ul className="past-notes">
      {listed.map(({ folderId, folderName, entry }) => {
        const saved = isSavedMessages({ id: folderId, name: folderName });
        return (
          <li key={`${folderId}/${entry.id}`} className={`note-row${entry.completed && !saved ? ' note-row--done' : ''}`}>
            {!saved && <TickBox done={entry.completed} onToggle={() => state.folders.toggleFolderEntry(folderId, entry.id)} />}
            <div className="note-row__body">
              <p className="note-row__text">{entry.polishedText || entry.rawText}</p>
              <p className="note-row__meta">
                <span className="folders__badge">{folderName}</span>
                {entry.subject && <span>{entry.subject}</span>}
                {entry.priority === 'High' && <span className="folders__badge folders__badge--high">High</span>}
                <span>{listTime(atOf.get(entry) ?? null, entry.timestamp, now, state.env.locale)}</span>
              </p>
            </div>
            <button type="button" className="folders__link folders__link--danger" onClick={() => state.folders.deleteFolderEntry(folderId, entry.id)}>
              Delete
            </button>
          </li>
        );
      })}
    </ul>
  );
}

interface GridProps {
  folders: Folder[];
  query: string;
  syncOffered: boolean;
  onOpen: (id: string) => void;
  onNew: () => void;
}

function FolderGrid({ folders, query, syncOffered, onOpen, onNew }: GridProps) {
  const searching = query.trim() !== '';
  const shown = searchFolders(folders, query);
  if (searching && shown.length === 0) return <p className="folders__empty">No folders match your search</p>;
  return (
    <div className="folder-grid">
      {shown.map((f) => {
        const count = folderCount(f);
        return (
          <button key={f.id} type="button" className={`folder-card${count.allDone ? ' folder-card--done' : ''}`} onClick={() => onOpen(f.id)}>
            <span className="folder-card__icon" aria-hidden="true">
              {isSavedMessages(f) ? '✉' : '📁'}
            </span>
            <span className="folder-card__name">
              {f.name}
              {f.pinned && (
                <span className="folder-card__pin" title="Pinned to the bar" aria-label="Pinned to the bar">
                  📌
                </span>
              )}
              {f.sync && syncOffered && (
                <span className="folder-card__pin" title="Syncs with your other devices" aria-label="Syncs with your other devices">
                  ☁
                </span>
              )}
            </span>
            {f.description && <span className="folder-card__description">{f.description}</span>}
            <span className="folder-card__count">{count.text}</span>
          </button>
        );
      })}
      {!searching && (
        <button type="button" className="folder-card folder-card--new" onClick={onNew}>
          <span className="folder-card__icon" aria-hidden="true">
            ＋
          </span>
          <span className="folder-card__name">New folder</span>
        </button>
      )}
    </div>
  );
}
