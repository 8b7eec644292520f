import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './base.css';
import { invoke, startBridge, windowLabel } from './bridge';
import { exposeBridgeToTests } from './bridge/testHook';
import { appStore } from './state/appStore';

const label = windowLabel();
document.documentElement.dataset.window = label;
appStore.set({ windowLabel: label });

startBridge();
exposeBridgeToTests(window as { __kelvo_e2e?: unknown });
// Outside React on purpose: StrictMode runs effects twice, this must run once.
invoke('debug_log', { message: `page started in window ${label}` }).catch((error: string) => {
  console.warn(`debug_log failed: ${error}`);
});

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
