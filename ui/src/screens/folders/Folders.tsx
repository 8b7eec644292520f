// The Folders screen: the folder list, or one folder's page. The logic lives in ../../folders.
import { useMemo } from 'react';
import { dayKey } from '../../folders/days';
import { buildNoteViews } from '../../folders/noteViews';
import { foldersScreen } from '../../folders/screenState';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { FolderList } from './FolderList';
import { FolderPage } from './FolderPage';
import './Folders.css';

export function Folders({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const screen = foldersScreen(state);
  const openId = useStore(screen.openFolder);
  const tab = useStore(screen.listTab);
  const folders = useStore(state.folders.smartFolders);
  const history = useStore(state.history.history);
  const view = useStore(app.flow.view);
  const now = state.env.now();
  const today = dayKey(now);
  // Rebuilt when folders or history change; the day only matters for notes of today.
  const notes = useMemo(() => buildNoteViews(folders, history, state.env.now()), [folders, history, state]);
  const folder = folders.find((f) => f.id === openId) ?? null;
  const folderNote = view.isRecording && view.recordingIntent === 'assistant';

  return (
    <section className="folders" aria-label="Folders">
      <header className="folders__head">
        <h2 className="folders__title">Folders</h2>
        <button type="button" className="icon-button" title="Folder settings" aria-label="Folder settings" onClick={() => state.openSettings('notetaker')}>
          ⚙
        </button>
        {!folder &&
          (folderNote ? (
            <button type="button" className="folders__button folders__button--live" onClick={() => void app.stopDictation()}>
              ■ Finish note
            </button>
          ) : (
            <button type="button" className="folders__button" disabled={view.isRecording || view.isProcessing} onClick={() => app.startNoteCapture()}>
              ● Start note
            </button>
          ))}
      </header>
      {folder ? (
        <FolderPage key={folder.id} app={app} state={state} folder={folder} notes={notes} now={now} today={today} onBack={() => screen.open(null)} />
      ) : (
        <FolderList app={app} state={state} folders={folders} notes={notes} now={now} today={today} onOpen={(id) => screen.open(id)} tab={tab} setTab={(t) => screen.listTab.set(t)} />
      )}
    </section>
  );
}
