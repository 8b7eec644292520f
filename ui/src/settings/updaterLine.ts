// General's "Updates" row: the line that says where the updater is, its button, and the check
// the button starts. The state is the core's (`update_state`, the `update-state` event).
import type { Invoke, UpdateState } from '../bridge/commands';
import type { CoreFacts } from '../state/mainState';
import type { Store } from '../state/store';

export const IDLE_UPDATE: UpdateState = { phase: 'idle', version: null, progress: null, error: null, checked_at: null };

export interface UpdaterView {
  line: string;
  button: { action: 'restart' | 'check'; label: string; disabled: boolean };
}

function percent(progress: number | null): string {
  if (typeof progress !== 'number' || !Number.isFinite(progress)) return '';
  return ` ${Math.round(Math.min(1, Math.max(0, progress)) * 100)}%`;
}

export function updaterView(state: UpdateState | null, appVersion: string): UpdaterView {
  const s = state ?? IDLE_UPDATE;
  const version = s.version ?? '';
  let line: string;
  switch (s.phase) {
    case 'checking':
      line = 'Checking for a new version…';
      break;
    case 'downloading':
      line = `Downloading Kelvo Flow ${version}…${percent(s.progress)}`;
      break;
    case 'ready':
      line = `Kelvo Flow ${version} is installed. Restart to start using it.`;
      break;
    case 'up_to_date':
      line = `Kelvo Flow ${appVersion} is the latest version.`;
      break;
    case 'failed':
      line =
        s.error === 'no_internet'
          ? 'Couldn\'t check: no internet connection. Kelvo Flow tries again later.'
          : 'Couldn\'t check for updates just now. Kelvo Flow tries again later.';
      break;
    default:
      line = `Kelvo Flow ${appVersion}. New versions install by themselves.`;
  }
  if (s.phase === 'ready') return { line, button: { action: 'restart', label: 'Restart to update', disabled: false } };
  const busy = s.phase === 'checking' || s.phase === 'downloading';
  return { line, button: { action: 'check', label: s.phase === 'checking' ? 'Checking…' : 'Check for updates', disabled: busy } };
}

function isUpdateState(value: unknown): value is UpdateState {
  return typeof value === 'object' && value !== null && typeof (value as { phase?: unknown }).phase === 'string';
}

// The update state kept with the other facts the core reported.
function patchUpdate(core: Store<CoreFacts>, patch: (s: UpdateState) => UpdateState): void {
  core.set((c) => ({ ...c, updateState: patch(c.updateState ?? IDLE_UPDATE) }));
}

// "Check for updates": shows checking at once, then takes the core's answer as the state.
export async function checkForUpdates(invoke: Invoke, core: Store<CoreFacts>, log: (message: string) => void): Promise<void> {
  patchUpdate(core, (s) => ({ ...s, phase: 'checking', error: null }));
  try {
    const answer = await invoke('update_check', {});
    if (isUpdateState(answer)) {
      patchUpdate(core, () => answer);
      return;
    }
    log('update check: unreadable answer');
  } catch (error) {
    log(`update check failed: ${String(error)}`);
  }
  patchUpdate(core, (s) => ({ ...s, phase: 'failed', error: 'failed', progress: null }));
}

export async function restartToUpdate(invoke: Invoke, log: (message: string) => void): Promise<void> {
  try {
    await invoke('update_restart', {});
  } catch (error) {
    log(`update restart failed: ${String(error)}`);
  }
}
