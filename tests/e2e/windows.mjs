// The two windows of a running application as two tabs of one headless browser: the main page
// and the Voice Bar page, both ready and each with its event stream open.
import { openBrowser } from './browser.mjs';
import { waitFor } from './wait.mjs';

// `sized`: each tab takes the size the application gives its window.
export async function openBothWindows(app, { sized = false } = {}) {
  const { browser, context } = await openBrowser();
  const main = await context.newPage();
  const pill = await context.newPage();
  if (sized) {
    const windows = await app.sim({ op: 'windows' });
    for (const [label, page] of [['main', main], ['pill', pill]]) {
      const state = windows.find((w) => w.label === label);
      await page.setViewportSize({ width: state.width, height: state.height });
    }
  }
  await main.goto(app.pageUrl());
  await pill.goto(app.pageUrl('pill'));
  for (const page of [main, pill]) await page.waitForFunction(() => typeof window.__kelvo_e2e?.emit === 'function');
  await waitFor('an event stream from each window', async () => {
    const clients = await app.sim({ op: 'event_clients' });
    return clients.main >= 1 && clients.pill >= 1;
  });
  return { browser, context, main, pill };
}
