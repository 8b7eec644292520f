import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './base.css';
import './controls/controls.css';
import { BarController } from './bar/barController';
import { systemClock } from './bar/clock';
import { applyPillMode } from './bar/pillMode';
import { emit, invoke, listen, registerShortcut, startBridge, startDragging, unregisterAllShortcuts, windowLabel } from './bridge';
import { invokeCommand } from './bridge/commands';
import { exposeBarToTests, exposeBridgeToTests, exposeMainAppToTests } from './bridge/testHook';
import { appStore } from './state/appStore';
import { startMainApplication } from './state/mainApp';
import { warmTextRules } from './flow/warmUp';
import { mainAppStore } from './state/mainAppStore';

const label = windowLabel();
document.documentElement.dataset.window = label;
appStore.set({ windowLabel: label });

startBridge();
exposeBridgeToTests(window as { __kelvo_e2e?: unknown });
// Outside React on purpose: StrictMode runs effects twice, this must run once.
invoke('debug_log', { message: `page started in window ${label}` }).catch((error: string) => {
  console.warn(`debug_log failed: ${error}`);
});

// The pill window keeps none of the user's data; only the main window reads it.
if (label === 'main') {
  startMainApplication({
    storage: window.localStorage,
    session: window.sessionStorage,
    invoke: invokeCommand,
    listen,
    now: () => Date.now(),
    writeWebClipboard: (text) => navigator.clipboard.writeText(text),
    emit,
    hasFocus: () => document.hasFocus(),
    shortcuts: {
      register: registerShortcut,
      unregisterAll: unregisterAllShortcuts,
      onPageClose(close) {
        window.addEventListener('pagehide', close);
        return () => window.removeEventListener('pagehide', close);
      },
    },
  }).then(
    (app) => {
      mainAppStore.set(app);
      // Start-up benchmarks read this mark: the state of the signed-in space is built.
      performance.mark('kelvo:main-ready');
      exposeMainAppToTests(window as { __kelvo_e2e?: unknown }, app);
      window.addEventListener('focus', () => {
        void app.refreshAccount();
        void app.refreshPermissions();
      });
      // Compiles the text rules' patterns while nothing happens, so no dictation pays for it.
      const whenIdle = window.requestIdleCallback ?? ((task: () => void) => window.setTimeout(task, 1000));
      whenIdle(() => warmTextRules(app.current()));
    },
    (error: unknown) => console.error('the main application did not start:', error),
  );
}

// The Voice Bar page: its listeners are registered before the first render, once.
let bar: BarController | null = null;
if (label === 'pill') {
  applyPillMode(document);
  bar = new BarController({ invoke, listen, emit, startDragging, clock: systemClock });
  bar.start();
  exposeBarToTests(window as { __kelvo_e2e?: unknown }, bar);
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App bar={bar} />
    </StrictMode>,
  );
}
