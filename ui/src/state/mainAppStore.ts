// The running main application, for the main window's screens (null until it has started).
import type { MainApp } from './mainApp';
import { createStore } from './store';

export const mainAppStore = createStore<MainApp | null>(null);
