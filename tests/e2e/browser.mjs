// Debian's Chromium driven by playwright-core from the ui/ dependencies.
import { createRequire } from 'node:module';

const requireFromUi = createRequire(new URL('../../ui/package.json', import.meta.url));
const { chromium } = requireFromUi('playwright-core');

export const CHROMIUM = process.env.KELVO_E2E_CHROMIUM || '/usr/bin/chromium';

// A fresh browser and context (its own temporary profile) per test file.
export async function openBrowser() {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
      '--disable-quic',
      '--disable-sync',
    ],
  });
  const context = await browser.newContext();
  // The page hands its bridge to tests only when this flag is set before it loads.
  await context.addInitScript(() => {
    window.__kelvo_e2e = true;
  });
  return { browser, context };
}
