// The main window's global shortcut: Alt+Space starts a hands-free dictation anywhere on the
// desktop, and finishes one. The core holds the key; the page registers it at start (after
// letting go of whatever an earlier load of this page left registered) and lets go of it when
// the page closes. A shortcut the desktop will not give is only a console warning: the
// dictation key and the Voice Bar still work.
import type { EventHandler } from '../bridge/types';

export const FLOW_SHORTCUT = 'Alt+Space';
export const SHORTCUT_EVENT = 'global-shortcut';

export interface ShortcutOps {
  register(shortcut: string): Promise<void>;
  unregisterAll(): Promise<void>;
}

export interface ShortcutDeps extends ShortcutOps {
  listen(name: string, handler: EventHandler): () => void;
  // Runs `close` when the page goes away; returns what stops watching.
  onPageClose(close: () => void): () => void;
  onShortcut(): void;
  // The process log (one line per press that reaches the page).
  log?: (message: string) => void;
  warn?: (message: string) => void;
}

export interface GlobalShortcut {
  // Settles once the registration was answered, either way.
  ready: Promise<void>;
  // Stops listening and lets go of the shortcut.
  stop(): void;
}

function isPress(payload: unknown): boolean {
  if (typeof payload !== 'object' || payload === null) return false;
  const { shortcut, state } = payload as { shortcut?: unknown; state?: unknown };
  return shortcut === FLOW_SHORTCUT && state === 'Pressed';
}

export function startGlobalShortcut(deps: ShortcutDeps): GlobalShortcut {
  const warn = deps.warn ?? ((message: string) => console.warn(message));
  const failed = (what: string) => (error: unknown): void => {
    warn(`global shortcut: ${what} failed: ${String(error)}`);
  };
  const letGo = () => deps.unregisterAll().catch(failed(`letting go of ${FLOW_SHORTCUT}`));

  // Listening first: a press that comes as soon as the core holds the key is not missed.
  const unlisten = deps.listen(SHORTCUT_EVENT, (payload) => {
    if (!isPress(payload)) return;
    deps.log?.(`global shortcut ${FLOW_SHORTCUT} pressed`);
    deps.onShortcut();
  });
  const unwatch = deps.onPageClose(() => void letGo());
  const ready = deps
    .unregisterAll()
    .catch(failed('letting go of earlier shortcuts'))
    .then(() => deps.register(FLOW_SHORTCUT))
    .catch(failed(`registering ${FLOW_SHORTCUT}`));

  return {
    ready,
    stop() {
      unlisten();
      unwatch();
      void letGo();
    },
  };
}
