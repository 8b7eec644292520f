// The sidebar: the mark and name, the screens, then below a spacer the update and setup cards,
// Settings and Help.
import type { MainApp } from '../state/mainApp';
import type { ScreenId } from '../state/mainState';
import { foldersBadge, SIDEBAR_SCREENS } from '../state/navigation';
import { useStore } from '../state/useStore';
import { SetupCard } from './SetupCard';
import { UpdateCard } from './UpdateCard';

const MARK_BARS = [13, 8, 19, 11];

export function Sidebar({ app, current }: { app: MainApp; current: ScreenId | null }) {
  const state = useStore(app.shell, (s) => s.state);
  const folderCount = useStore(state.folders.smartFolders, (list) => list.length);
  const item = (id: ScreenId, label: string, badge: string | null = null) => (
    <button
      key={id}
      type="button"
      className="sidebar__item"
      aria-current={current === id ? 'page' : undefined}
      onClick={() => state.chooseScreen(id)}
    >
      <span>{label}</span>
      {badge !== null && (
        <span className="sidebar__badge" aria-label={`${badge} folders`}>
          {badge}
        </span>
      )}
    </button>
  );
  return (
    <nav className="sidebar" aria-label="Screens">
      <div className="sidebar__head">
        <span className="sidebar__mark" aria-hidden="true">
          {MARK_BARS.map((h, i) => (
            <span key={i} style={{ height: h }} />
          ))}
        </span>
        <h1 className="sidebar__name">Kelvo Flow</h1>
      </div>
      {SIDEBAR_SCREENS.map((s) => item(s.id, s.label, s.id === 'notetaker' ? foldersBadge(folderCount) : null))}
      <div className="sidebar__spacer" />
      <UpdateCard app={app} />
      <SetupCard app={app} />
      <button type="button" className="sidebar__item" onClick={() => state.openSettings('general')}>
        Settings
      </button>
      {item('help', 'Help')}
    </nav>
  );
}
