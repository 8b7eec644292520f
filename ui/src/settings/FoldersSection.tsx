// Settings → Folders: how to speak a note, where the folder documents are, how many folders the
// Voice Bar offers, and the way to the Folders screen.
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { Group, IconButton, Row, Segments } from './rows';
import { settingsWording } from './settingsWording';
import { BAR_FOLDER_CHOICES, folderCountText } from './switches';

export function FoldersSection({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const words = settingsWording(useStore(platformStore));
  const count = useStore(state.folders.smartFolders, (list) => list.length);
  const barFolders = useStore(state.settings.barFolders);
  return (
    <Group title="Smart Folders">
      <Row label="Capture a note from anywhere" detail={<Segments parts={words.noteCapture} />} />
      <Row label="Where folders are saved" detail={`Folders are saved to ${state.folders.foldersLocation()}`}>
        <IconButton icon="↗" label={words.openFolderButton} onClick={() => void state.folders.openFolderInFinder(null)} />
      </Row>
      <Row
        label="Folders on the bar"
        detail="While you speak a note, the Voice Bar shows Auto and this many folders: pinned ones first, then the ones you used last. Click +n on the bar for the rest. Pin a folder from its page in Folders."
      >
        <select
          className="settings-select"
          aria-label="Folders on the bar"
          value={barFolders}
          onChange={(event) => state.settings.barFolders.set(Number(event.target.value))}
        >
          {BAR_FOLDER_CHOICES.map((n) => (
            <option key={n} value={n}>{n}</option>
          ))}
        </select>
      </Row>
      <Row label="Your folders" detail={folderCountText(count)}>
        <button type="button" className="settings-button" onClick={() => state.chooseScreen('notetaker')}>Open Folders</button>
      </Row>
    </Group>
  );
}
