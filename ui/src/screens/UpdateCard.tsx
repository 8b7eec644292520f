// The sidebar's update card: only while a downloaded version waits for a restart.
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';

export function UpdateCard({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const update = useStore(state.core, (c) => c.updateState);
  if (update?.phase !== 'ready') return null;
  const restart = () => {
    state.env.invoke('update_restart', {}).catch((error: unknown) => state.env.log(`update: restart failed: ${String(error)}`));
  };
  return (
    <div className="side-card side-card--update" role="region" aria-label="Update">
      <strong>⬆ Kelvo Flow {update.version ?? ''} is ready</strong>
      <p>Restart to finish updating. It takes a few seconds.</p>
      <button type="button" onClick={restart}>
        Restart now
      </button>
    </div>
  );
}
