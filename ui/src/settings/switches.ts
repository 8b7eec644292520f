// The Settings switches and what each stores: the stores are the settings' own, so the core
// hears of a change the way it hears of every other (launch at login, the idle bar).
import type { MainState } from '../state/mainState';
import type { Store } from '../state/store';

export type SwitchId = 'launchAtLogin' | 'showIdleBar' | 'sounds' | 'aiPolish' | 'storeHistory' | 'contextAwareness';

export function switchStore(state: MainState, id: SwitchId): Store<boolean> {
  switch (id) {
    case 'aiPolish':
      return state.styles.aiPolishEnabled;
    default:
      return state.settings[id];
  }
}

// "Folders on the bar": how many folders the Voice Bar offers beside Auto.
export const BAR_FOLDER_CHOICES: readonly number[] = [2, 3, 4, 5, 6];

export function folderCountText(count: number): string {
  return `${count} ${count === 1 ? 'folder' : 'folders'}`;
}
