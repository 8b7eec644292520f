import type { MainApp } from '../state/mainApp';
export function WhatsNew(_props: { app: MainApp }) { return null; }
