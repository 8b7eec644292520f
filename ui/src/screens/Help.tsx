import type { MainApp } from '../state/mainApp';
export function Help(_props: { app: MainApp }) { return null; }
