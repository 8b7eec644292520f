// One folder's page: its tools, the filters, the notes by day, the microphone and the side column.
import { useEffect, useState } from 'react';
import type { Folder } from '../../data/records';
import { thisWeek } from '../../folders/days';
import { filterActive, filterNotes, NO_FILTER, searchWords, type NoteFilter } from '../../folders/filters';
import { groupNotes, summaryText } from '../../folders/groups';
import type { NoteView } from '../../folders/noteViews';
import { folderNoteKeys, openInFileManager } from '../../folders/wording';
import { Orb } from '../../orb/Orb';
import { platformStore } from '../../platform/wording';
import type { MainApp } from '../../state/mainApp';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { isSavedMessages } from '../../text';
import { FilterBar } from './FilterBar';
import { DeleteDialog, RenameDialog, TypedNoteDialog } from './FolderDialogs';
import { FolderMic } from './FolderMic';
import { MagicLauncher } from './MagicLauncher';
import { filterDescription } from '../../magic/sheet';
import { folderAiFor } from '../../magic/folderAi';
import { NoteRow } from './NoteRow';
import { SyncRow } from './SyncRow';

interface Props {
  app: MainApp;
  state: MainState;
  folder: Folder;
  notes: NoteView[];
  now: number;
  today: string;
  onBack: () => void;
}

const FLASH_MS = 1800;

export function FolderPage({ app, state, folder, notes, now, today, onBack }: Props) {
  const saved = isSavedMessages(folder);
  const facts = useStore(platformStore);
  const [filter, setFilter] = useState<NoteFilter>(NO_FILTER);
  const [dialog, setDialog] = useState<'rename' | 'delete' | 'typed' | null>(null);
  const [flash, setFlash] = useState<string | null>(null);
  const locale = state.env.locale;
  const folderNotes = notes.filter((v) => v.folderId === folder.id);
  const shown = filterNotes(notes, folder.id, filter);
  const active = filterActive(filter);
  const words = searchWords(filter.text);
  const week = thisWeek(today, locale);
  const empty = folder.entries.length === 0;
  const [keyA, keyB] = folderNoteKeys(facts);
  const ai = folderAiFor(state, () => app.current() === state);
  const picked = useStore(ai.picking, (p) => (p?.folderId === folder.id ? p.ids : null));
  // Leaving the page ends the picking for writing.
  useEffect(() => () => {
    if (ai.picking.get()?.folderId === folder.id) ai.stopPicking();
  }, [ai, folder.id]);

  useEffect(() => {
    if (!flash) return undefined;
    const row = Array.from(document.querySelectorAll<HTMLElement>('[data-note-id]')).find((el) => el.dataset.noteId === flash);
    row?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
    const timer = setTimeout(() => setFlash(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flash]);

  const added = (entryId: string) => {
    setFilter(NO_FILTER);
    setFlash(entryId);
  };

  const groups = groupNotes(shown, saved, today, locale);
  const magicLabel = active && shown.length > 0
    ? `Let the Kelvo Engine organise ${shown.length === 1 ? 'this note' : `these ${shown.length} notes`}`
    : 'Let the Kelvo Engine organise this folder';

  return (
    <div className="folder-page">
      <div className="folder-page__main">
        <button type="button" className="folders__link" onClick={onBack}>
          ← All folders
        </button>
        {saved ? (
          <>
            <h2 className="folder-page__title">{folder.name}</h2>
            <p className="folders__muted">{folder.description}</p>
          </>
        ) : (
          <h2 className="folder-page__title">
            <button type="button" className="folder-page__rename" title="Rename folder" onClick={() => setDialog('rename')}>
              {folder.name}
            </button>
          </h2>
        )}
        <div className="folder-page__tools">
          {!saved && (
            <>
              <button type="button" className="folders__chip" onClick={() => state.folders.setFolderPinned(folder.id, !folder.pinned)}>
                {folder.pinned ? 'Unpin from the bar' : 'Pin to the bar'}
              </button>
              <button type="button" className="folders__chip" onClick={() => setDialog('rename')}>
                Rename folder
              </button>
            </>
          )}
          {!(saved && empty) && (
            <button type="button" className="folders__chip" onClick={() => setDialog('delete')}>
              {saved ? 'Delete notes' : 'Delete folder'}
            </button>
          )}
          <button type="button" className="folders__chip" onClick={() => void state.folders.openFolderInFinder(folder.name)}>
            📂{openInFileManager(facts)}
          </button>
        </div>
        {folder.pinned && <p className="folders__muted">📌 Pinned to the bar: it comes first among the folders on the Voice Bar.</p>}
        <SyncRow app={app} state={state} folder={folder} />

        {empty ? (
          <p className="folders__empty">
            No notes yet. Click the mic and speak.
            {!saved && (
              <>
                {' '}
                Every note here becomes a task you can tick off; from any app, hold <kbd>{keyA}</kbd> + <kbd>{keyB}</kbd> and say “add to {folder.name}: …”
              </>
            )}
          </p>
        ) : (
          <>
            <FilterBar filter={filter} setFilter={setFilter} folderNotes={folderNotes} saved={saved} today={today} week={week} locale={locale} />
            <p className="folder-page__summary">
              {summaryText(folderNotes, shown, saved, active)}
              {active && (
                <button type="button" className="folders__link" onClick={() => setFilter(NO_FILTER)}>
                  Clear filters
                </button>
              )}
            </p>
            {shown.length === 0 ? (
              <div className="folders__nomatch">
                <Orb mood="idle" size={56} />
                <p>No notes match these filters.</p>
                <button type="button" className="folders__link" onClick={() => setFilter(NO_FILTER)}>
                  Clear filters
                </button>
              </div>
            ) : (
              groups.map((g) => (
                <section key={`${g.kind}:${g.day ?? ''}`} className="note-group" aria-label={g.title}>
                  <h4>{g.title}</h4>
                  <ul>
                    {g.notes.map((v) => (
                      <NoteRow
                        key={v.entry.id}
                        state={state}
                        view={v}
                        kind={g.kind}
                        saved={saved}
                        words={words}
                        now={now}
                        today={today}
                        flashing={flash === v.entry.id}
                        onTag={(tag) => setFilter((f) => ({ ...f, tag }))}
                        pick={picked ? { picked: picked.includes(v.entry.id), onPick: () => ai.togglePick(folder.id, v.entry.id) } : null}
                      />
                    ))}
                  </ul>
                </section>
              ))
            )}
          </>
        )}
        <FolderMic app={app} state={state} folder={folder} onTyped={() => setDialog('typed')} onAdded={added} />
      </div>
      <aside className="folder-page__side">
        {empty ? (
          <p className="folders__muted">Add a note first, then let AI Magic turn this folder into a task list.</p>
        ) : (
          <MagicLauncher label={magicLabel} app={app} state={state} scope={folder.id} shown={active ? shown : null} filter={active ? filterDescription(filter) : null} />
        )}
      </aside>
      {dialog === 'rename' && <RenameDialog folder={folder} onClose={() => setDialog(null)} rename={(name) => state.folders.renameFolder(folder.id, name)} />}
      {dialog === 'delete' && (
        <DeleteDialog
          folder={folder}
          onClose={() => setDialog(null)}
          onDelete={() => {
            setDialog(null);
            if (!saved) onBack();
            state.folders.deleteFolder(folder.id);
          }}
        />
      )}
      {dialog === 'typed' && (
        <TypedNoteDialog
          folder={folder}
          onClose={() => setDialog(null)}
          onAdd={(text) => {
            setDialog(null);
            void state.folders.addNoteToFolder(folder.id, text);
          }}
        />
      )}
    </div>
  );
}
