// The entry point to AI Magic for a scope ("*" for all folders, else a folder id). The panel
// itself is built with the AI features; until then the launcher says so in the log.
import type { MainState } from '../../state/mainState';

export function MagicLauncher({ label, state, scope }: { label: string; state: MainState; scope: string }) {
  return (
    <button type="button" className="folders-card magic-launcher" onClick={() => state.env.log(`ai magic: launcher for ${scope === '*' ? 'all folders' : 'one folder'} has no panel yet`)}>
      <span aria-hidden="true">✨</span> {label}
    </button>
  );
}
