// The entry point to AI Magic for a scope ("*" for all folders, else a folder id). Its panel
// comes with the AI features; until then the entry point stays hidden rather than offer a
// button that does nothing.
import type { MainState } from '../../state/mainState';

const MAGIC_PANEL_BUILT = false;

export function MagicLauncher({ label, state, scope }: { label: string; state: MainState; scope: string }) {
  if (!MAGIC_PANEL_BUILT) return null;
  return (
    <button type="button" className="folders-card magic-launcher" onClick={() => state.env.log(`ai magic: ${scope}`)}>
      <span aria-hidden="true">✨</span> {label}
    </button>
  );
}
