import type { WindowLabel } from '../bridge';
import { createStore } from './store';

export interface AppState {
  windowLabel: WindowLabel;
}

export const appStore = createStore<AppState>({ windowLabel: 'main' });
