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
