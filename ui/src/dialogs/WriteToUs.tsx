import type { MainApp } from '../state/mainApp';
export function WriteToUs(_props: { app: MainApp }) { return null; }
