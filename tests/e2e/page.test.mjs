// The page in both windows against the real application in browser mode.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startApp } from './app.mjs';
import { openBrowser } from './browser.mjs';
import { waitFor } from './wait.mjs';

const OUT_DIR = fileURLToPath(new URL('./out/', import.meta.url));
const PROBE = 'e2e-probe';

// Runs the bridge's invoke inside the page and reports {ok} or {err} without throwing.
function invokeInPage(page, cmd, args) {
  return page.evaluate(
    ([cmd, args]) => window.__kelvo_e2e.invoke(cmd, args).then((ok) => ({ ok }), (err) => ({ err })),
    [cmd, args],
  );
}

// What a screenshot shows, decoded by the browser itself in a tab of its own: its size,
// its most common colour, how many colours it has, and how many pixels are fully
// transparent or fully opaque.
async function describePng(context, png) {
  const tab = await context.newPage();
  try {
    return await tab.evaluate(async (base64) => {
      const image = new Image();
      image.src = `data:image/png;base64,${base64}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const data = g.getImageData(0, 0, image.width, image.height).data;
      const counts = new Map();
      let transparent = 0;
      let opaque = 0;
      for (let i = 0; i < data.length; i += 4) {
        const key = `rgba(${data[i]}, ${data[i + 1]}, ${data[i + 2]}, ${data[i + 3]})`;
        counts.set(key, (counts.get(key) ?? 0) + 1);
        if (data[i + 3] === 0) transparent += 1;
        if (data[i + 3] === 255) opaque += 1;
      }
      const [common] = [...counts.entries()].sort((a, b) => b[1] - a[1])[0];
      return { width: image.width, height: image.height, common, colours: counts.size, transparent, opaque };
    }, png.toString('base64'));
  } finally {
    await tab.close();
  }
}

function logLines(app) {
  try {
    return readFileSync(app.logFile, 'utf8').split('\n');
  } catch {
    return [];
  }
}

describe('the page in the main and pill windows', { timeout: 120000 }, () => {
  let app;
  let browser;
  let context;
  let main;
  let pill;

  before(async () => {
    mkdirSync(OUT_DIR, { recursive: true });
    app = await startApp();
    const opened = await openBrowser();
    browser = opened.browser;
    context = opened.context;
    main = await context.newPage();
    pill = await context.newPage();
    // Each tab gets the size of the window it stands for.
    const windows = await app.sim({ op: 'windows' });
    for (const [label, page] of [['main', main], ['pill', pill]]) {
      const state = windows.find((w) => w.label === label);
      assert.ok(state, `the core lists a ${label} window`);
      await page.setViewportSize({ width: state.width, height: state.height });
    }
    await main.goto(app.pageUrl());
    await pill.goto(app.pageUrl('pill'));
    for (const page of [main, pill]) {
      await page.waitForFunction(() => typeof window.__kelvo_e2e?.invoke === 'function');
    }
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it('logs the start of each window through debug_log', async () => {
    for (const label of ['main', 'pill']) {
      await waitFor(`the ${label} start line in the log`, () =>
        logLines(app).some((line) => line.includes(`[ui] page started in window ${label}`)),
      );
    }
    // The token has left the address bar.
    for (const page of [main, pill]) assert.doesNotMatch(page.url(), /token/);
  });

  it('delivers an event for the pill to the pill only, and one for all windows to both', async () => {
    for (const page of [main, pill]) {
      await page.evaluate((name) => {
        window.__received = [];
        window.__kelvo_e2e.listen(name, (payload) => window.__received.push(payload));
      }, PROBE);
    }
    await waitFor('an event stream from each window', async () => {
      const clients = await app.sim({ op: 'event_clients' });
      return clients.main >= 1 && clients.pill >= 1;
    });

    await app.sim({ op: 'emit', target: 'pill', name: PROBE, payload: { n: 1, text: 'für pill' } });
    await app.sim({ op: 'emit', target: null, name: PROBE, payload: { n: 2 } });

    const received = (page) => page.evaluate(() => window.__received);
    await waitFor('both events in the pill', async () => (await received(pill)).length === 2);
    await waitFor('the broadcast in main', async () => (await received(main)).length === 1);
    // Each stream is ordered, so main would have had n:1 before n:2 had it been sent there.
    assert.deepEqual(await received(pill), [{ n: 1, text: 'für pill' }, { n: 2 }]);
    assert.deepEqual(await received(main), [{ n: 2 }]);
  });

  it('rejects bad calls with the core\'s error text', async () => {
    const unknown = await invokeInPage(main, 'no_such_command', {});
    assert.equal(typeof unknown.err, 'string', JSON.stringify(unknown));
    assert.match(unknown.err, /no_such_command/);

    const missing = await invokeInPage(pill, 'debug_log', {});
    assert.equal(typeof missing.err, 'string', JSON.stringify(missing));
    assert.match(missing.err, /debug_log/);
    assert.match(missing.err, /message/);
  });

  it('shows the main window and the pill capsule, light and dark', async () => {
    const backgroundOf = (page) =>
      page.evaluate(() => getComputedStyle(document.body).backgroundColor);

    for (const [scheme, colour] of [['light', 'rgb(253, 251, 233)'], ['dark', 'rgb(18, 18, 17)']]) {
      await main.emulateMedia({ colorScheme: scheme });
      assert.equal(await backgroundOf(main), colour, `${scheme} background`);
      const shot = await describePng(context, await main.screenshot({ path: `${OUT_DIR}main-${scheme}.png` }));
      // The whole window, mostly its background, with the page drawn on it.
      assert.deepEqual([shot.width, shot.height], [1140, 800], `main-${scheme}.png size`);
      assert.equal(shot.common, colour.replace('rgb(', 'rgba(').replace(')', ', 255)'), `main-${scheme}.png background`);
      assert.ok(shot.colours >= 16, `main-${scheme}.png shows a drawn page (${shot.colours} colours)`);
    }
    assert.equal(await main.locator('h1').innerText(), 'Kelvo Flow');

    assert.equal(await backgroundOf(pill), 'rgba(0, 0, 0, 0)');
    assert.equal(await pill.getByRole('button', { name: 'Kelvo Flow: hold to talk, tap for hands-free' }).count(), 1);
    const pillShot = await describePng(
      context,
      await pill.screenshot({ path: `${OUT_DIR}pill.png`, omitBackground: true }),
    );
    // A capsule on a see-through window: mostly transparent, with an opaque part drawn.
    assert.deepEqual([pillShot.width, pillShot.height], [308, 270], 'pill.png size');
    assert.equal(pillShot.common, 'rgba(0, 0, 0, 0)', 'pill.png is transparent around the capsule');
    assert.ok(pillShot.opaque >= 1000, `pill.png shows the capsule (${pillShot.opaque} opaque pixels)`);
    assert.ok(pillShot.colours >= 16, `pill.png shows a drawn capsule (${pillShot.colours} colours)`);
  });

  // Last: a reload replaces the pill's event stream.
  it('keeps calling the core after a reload, from the token kept in the tab', async () => {
    const startLines = () =>
      logLines(app).filter((line) => line.includes('[ui] page started in window pill')).length;
    const before = startLines();
    await pill.reload();
    await pill.waitForFunction(() => typeof window.__kelvo_e2e?.invoke === 'function');
    await waitFor('a second pill start line', () => startLines() === before + 1);
    assert.deepEqual(await invokeInPage(pill, 'debug_log', { message: 'after reload' }), { ok: null });
  });
});
