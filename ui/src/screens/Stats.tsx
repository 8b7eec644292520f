import type { MainApp } from '../state/mainApp';
export function Stats(_props: { app: MainApp }) { return null; }
