// The Voice Bar page in its own tab beside the main page, against the application on --sim:
// page events relayed by the core, the bar following the state the main window sends, and the
// clickable regions it reports.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { openBothWindows } from './windows.mjs';
import { waitFor } from './wait.mjs';

// Runs a bridge function inside the page and reports {ok} or {err} without throwing.
function inPage(page, fn, ...args) {
  return page.evaluate(
    ([fn, args]) => window.__kelvo_e2e[fn](...args).then((ok) => ({ ok: ok ?? null }), (err) => ({ err })),
    [fn, args],
  );
}

describe('the Voice Bar page', { timeout: 120000 }, () => {
  let app;
  let browser;
  let main;
  let pill;

  before(async () => {
    app = await startApp();
    ({ browser, main, pill } = await openBothWindows(app, { sized: true }));
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it('relays an event one page emits to the other, and refuses events pages may not send', async () => {
    await main.evaluate(() => {
      window.__chosen = [];
      window.__kelvo_e2e.listen('bar-choose-folder', (name) => window.__chosen.push(name));
    });
    assert.deepEqual(await inPage(pill, 'emit', 'bar-choose-folder', 'Ideas'), { ok: null });
    await waitFor('the main page to hear the pill', () => main.evaluate(() => window.__chosen.length === 1));
    assert.deepEqual(await main.evaluate(() => window.__chosen), ['Ideas']);

    assert.deepEqual(await inPage(pill, 'emit', 'voice-rescue', { run: 1 }), {
      err: "forbidden: a page may not send the event 'voice-rescue'",
    });
  });

  it('shows listening when the main page sends the state, and reports its clickable regions', async () => {
    await waitFor('the idle pill and its rectangle', () =>
      pill.evaluate(() => window.__kelvo_e2e.bar.lastHitRects?.length === 1),
    );
    const idle = await pill.evaluate(() => window.__kelvo_e2e.bar.lastHitRects);
    assert.equal(idle[0][2], 176);

    await main.evaluate(() =>
      window.__kelvo_e2e.emit('bar-state', {
        phase: 'listening', handsFree: true, assistant: true, startedAt: Date.now(), notice: null, noticeId: 0,
        folders: ['Ideas', 'Groceries', 'Work', 'Travel', 'Books'], visibleFolders: 3, chosenFolder: null,
      }),
    );
    await pill.waitForSelector('.vb-pill[data-phase="listening"]');
    await pill.getByRole('button', { name: 'Finish' }).waitFor();
    assert.equal(await pill.getByRole('radio', { name: 'Auto' }).getAttribute('aria-checked'), 'true');
    assert.match(await pill.locator('.vb-label').innerText(), /^0:0\d$/);

    // Once the width has settled: the pill (300 px wide) and the chip row above it.
    await waitFor('the pill and chip rectangles', () =>
      pill.evaluate(() => {
        const rects = window.__kelvo_e2e.bar.lastHitRects;
        return rects?.length === 2 && rects[0][2] === 300;
      }),
    );
    const [pillRect, chipRect] = await pill.evaluate(() => window.__kelvo_e2e.bar.lastHitRects);
    assert.ok(chipRect[1] + chipRect[3] <= pillRect[1], 'the chip row sits above the pill');
    assert.ok(pillRect[1] + pillRect[3] <= 270, 'the pill sits inside the window');

    // Choosing a chip tells the main window.
    await pill.getByRole('radio', { name: 'Groceries' }).click();
    await waitFor('the choice in the main page', () => main.evaluate(() => window.__chosen.includes('Groceries')));
  });
});
