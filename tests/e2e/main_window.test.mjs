// The main window's frame in Chromium: a new install's welcome setup put off, the sidebar walks
// every screen, and Home shows the seeded history under "Today" and "Yesterday", narrowed by its
// search. Nothing is dictated.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { openBrowser } from './browser.mjs';
import { throwawayHome } from './home.mjs';
import { waitFor } from './wait.mjs';

const SCREENS = ['Home', 'Folders', 'Stats', 'Vocabulary', 'Quick Phrases', 'Writing Style', 'Rewrite Modes', 'Drafts', 'Help'];
// Screens whose first heading is their title (some with a badge after it).
const TITLED = ['Folders', 'Vocabulary', 'Quick Phrases', 'Writing Style', 'Rewrite Modes', 'Drafts'];

describe('the main window', { timeout: 120000 }, () => {
  let app;
  let browser;
  let page;
  let home;

  before(async () => {
    const made = throwawayHome('kelvo-e2e-window-');
    home = made.home;
    app = await startApp({ env: made.env });
    ({ browser } = await openBrowser());
    page = await browser.contexts()[0].newPage();
    await page.goto(app.pageUrl());
    await page.waitForFunction(() => typeof window.__kelvo_e2e?.main?.current === 'function');
    await page.locator('nav.sidebar').waitFor();
    // A new install opens the welcome setup over the window; it ends with "Set up later".
    const welcome = page.getByRole('dialog', { name: 'Set up Kelvo Flow' });
    await welcome.waitFor();
    await welcome.getByRole('button', { name: 'Set up later' }).click();
    await welcome.waitFor({ state: 'detached' });
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  const sidebarItem = (label) => page.locator('nav.sidebar .sidebar__item', { hasText: new RegExp(`^${label}\\d*$`) });

  it('walks the sidebar: each item shows its screen and is marked as the current one', async () => {
    assert.equal(await page.locator('h1').innerText(), 'Kelvo Flow');
    for (const label of SCREENS) {
      await sidebarItem(label).click();
      await waitFor(`${label} marked current`, async () => (await sidebarItem(label).getAttribute('aria-current')) === 'page');
      assert.equal(await page.locator('nav.sidebar [aria-current="page"]').count(), 1, `only ${label} is current`);
      if (TITLED.includes(label)) {
        const title = await page.locator('.main-window__screen h2').first().innerText();
        assert.ok(title.startsWith(label), `${label}: ${title}`);
      }
    }
    await sidebarItem('Home').click();
    assert.match(await page.locator('.main-window__screen h2').first().innerText(), /^Welcome/);

    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    assert.equal(await page.getByRole('dialog').locator('h2').innerText(), 'General');
    await page.keyboard.press('Escape');
    await waitFor('Settings closed', async () => (await page.getByRole('dialog').count()) === 0);
  });

  it('groups the seeded history by local day and narrows it with the search', async () => {
    await page.evaluate(() => {
      const at = (daysBack, hour, minute) => {
        const d = new Date();
        d.setDate(d.getDate() - daysBack);
        d.setHours(hour, minute, 0, 0);
        return d.getTime();
      };
      const record = (ms, rawText, polishedText, dated) => ({
        id: String(ms),
        timestamp: '00:00',
        rawText,
        polishedText,
        style: 'professional',
        appName: 'Slack',
        latencyMs: 900,
        ...(dated ? { createdAt: new Date(ms).toISOString() } : {}),
      });
      window.__kelvo_e2e.main.current().history.history.set([
        record(at(0, 0, 2), 'send the invoice today', 'Send the invoice today.', true),
        record(at(0, 0, 1), 'call mum', 'Call Mum.', true),
        record(at(1, 18, 30), 'book the invoice review', 'Book the invoice review.', true),
        // An older record without createdAt: its id is the time.
        record(at(1, 9, 15), 'water the plants', 'Water the plants.', false),
      ]);
    });

    const groups = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.home-history__group')].map((g) => [
          g.querySelector('h4').textContent,
          [...g.querySelectorAll('.home-row__text')].map((t) => t.textContent),
        ]),
      );
    await waitFor('the seeded rows', async () => (await groups()).length === 2);
    assert.deepEqual(await groups(), [
      ['Today', ['Send the invoice today.', 'Call Mum.']],
      ['Yesterday', ['Book the invoice review.', 'Water the plants.']],
    ]);
    assert.match(await page.locator('.home-figures').innerText(), /^13 total words/);

    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await page.getByPlaceholder('Search dictations').fill('INVOICE');
    await waitFor('the search to narrow the rows', async () => JSON.stringify(await groups()) === JSON.stringify([
      ['Today', ['Send the invoice today.']],
      ['Yesterday', ['Book the invoice review.']],
    ]));
    await page.getByPlaceholder('Search dictations').fill('plants');
    await waitFor('one row left', async () => JSON.stringify(await groups()) === JSON.stringify([['Yesterday', ['Water the plants.']]]));
    await page.getByPlaceholder('Search dictations').fill('nothing like this');
    await page.getByText('No dictations match your search').waitFor();

    await page.getByRole('button', { name: 'Close search' }).click();
    await waitFor('every row back', async () => (await groups()).flatMap(([, rows]) => rows).length === 4);
  });
});
