import { invoke, listen, windowLabel } from './index';

interface TestHost {
  __kelvo_e2e?: unknown;
}

// End-to-end tests set window.__kelvo_e2e = true before the page loads and then
// drive the bridge through it. Without that flag nothing is exposed.
export function exposeBridgeToTests(host: TestHost): void {
  if (host.__kelvo_e2e !== true) return;
  host.__kelvo_e2e = { invoke, listen, windowLabel };
}

// The main application's state, for end-to-end tests that drive the stores directly.
export function exposeMainAppToTests(host: TestHost, app: unknown): void {
  const hook = host.__kelvo_e2e;
  if (typeof hook !== 'object' || hook === null) return;
  (hook as { main?: unknown }).main = app;
}
