import { emit, invoke, listen, windowLabel } from './index';

interface TestHost {
  __kelvo_e2e?: unknown;
}

// End-to-end tests set window.__kelvo_e2e = true before the page loads and then
// drive the bridge through it. Without that flag nothing is exposed.
export function exposeBridgeToTests(host: TestHost): void {
  if (host.__kelvo_e2e !== true) return;
  host.__kelvo_e2e = { invoke, listen, emit, windowLabel };
}

// The main application's state, for end-to-end tests that drive the stores directly.
export function exposeMainAppToTests(host: TestHost, app: unknown): void {
  const hook = host.__kelvo_e2e;
  if (typeof hook !== 'object' || hook === null) return;
  (hook as { main?: unknown }).main = app;
}

// The Voice Bar page's controller, so tests can read what it shows and what it measured.
export function exposeBarToTests(host: TestHost, bar: unknown): void {
  const hook = host.__kelvo_e2e;
  if (typeof hook !== 'object' || hook === null) return;
  (hook as { bar?: unknown }).bar = bar;
}
