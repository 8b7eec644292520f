import type { MainApp } from '../state/mainApp';
export function LegalPage(_props: { app: MainApp }) { return null; }
