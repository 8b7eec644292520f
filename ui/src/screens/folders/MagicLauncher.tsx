// The entry point to AI Magic for a scope ("*" for all folders, else a folder id): the launcher
// card, its sheet, and the panel of results under it.
import { useState } from 'react';
import { GLOBAL_TIMERS } from '../../flow/timeLimits';
import type { NoteView } from '../../folders/noteViews';
import { magicFor } from '../../magic/controller';
import { folderAiFor } from '../../magic/folderAi';
import { Orb } from '../../orb/Orb';
import type { MainApp } from '../../state/mainApp';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { FolderAiBox } from '../magic/FolderAiBox';
import { MagicPanel } from '../magic/MagicPanel';
import { MagicSheet } from '../magic/MagicSheet';
import '../magic/magic.css';

interface Props {
  label: string;
  app: MainApp;
  state: MainState;
  scope: string;
  // The notes the folder's filter shows while one is active, and how the filter reads.
  shown?: NoteView[] | null;
  filter?: string | null;
}

export function MagicLauncher({ label, app, state, scope, shown = null, filter = null }: Props) {
  const magic = magicFor(state, () => app.current() === state, GLOBAL_TIMERS);
  const ai = folderAiFor(state, () => app.current() === state);
  const working = useStore(magic.status, (s) => s[scope]?.kind === 'working');
  // Folder questions take the launcher's place on a folder's page while the core offers them.
  const asking = useStore(ai.available) && scope !== '*';
  const answerAt = useStore(ai.results, (r) => r[scope]?.at ?? null);
  const resultAt = useStore(state.magic.results, (r) => r[scope]?.timestamp ?? null);
  const [sheet, setSheet] = useState(false);
  const folderName = scope === '*' ? null : state.folders.smartFolders.get().find((f) => f.id === scope)?.name ?? null;
  return (
    <>
      {asking ? (
        <FolderAiBox app={app} state={state} ai={ai} folderId={scope} shown={shown} filter={filter} views={magic.views()} onOrganise={() => setSheet(true)} />
      ) : (
        <button type="button" className="folders-card magic-launcher" onClick={() => setSheet(true)}>
          <Orb mood={working ? 'thinking' : 'idle'} size={32} />
          <span>
            <strong>AI Magic</strong>
            <span className="magic__muted">{label}</span>
          </span>
        </button>
      )}
      {sheet && <MagicSheet app={app} magic={magic} scope={scope} folderName={folderName} shown={shown} filter={filter} onClose={() => setSheet(false)} />}
      <MagicPanel state={state} magic={magic} scope={scope} tucked={asking && answerAt !== null && resultAt !== null && answerAt > resultAt} />
    </>
  );
}
