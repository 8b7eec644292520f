// The dictation flow of the main window end to end on --sim: the held key becomes a dictation
// the page drives through the core's commands, and its outcome reaches the page's status and
// the process log.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { openBrowser } from './browser.mjs';
import { waitFor } from './wait.mjs';

const flowView = (page) => page.evaluate(() => window.__kelvo_e2e.main?.flow.view.get() ?? null);
const logLines = (app) => readFileSync(app.logFile, 'utf8').split('\n');

describe('a dictation driven by the main window', { timeout: 120000 }, () => {
  let app;
  let browser;
  let main;

  before(async () => {
    app = await startApp();
    const opened = await openBrowser();
    browser = opened.browser;
    main = await opened.context.newPage();
    await main.goto(app.pageUrl());
    await waitFor('the main application', async () => (await flowView(main)) !== null);
    await waitFor('an event stream', async () => (await app.sim({ op: 'event_clients' })).main >= 1);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it('takes a held key with a silent microphone as a blocked microphone', async () => {
    await app.sim({
      op: 'keys',
      timeline: [
        { key: 'dictation', down: true },
        { key: 'dictation', down: false, after_ms: 700 },
      ],
    });
    const view = await waitFor('the dictation to end', async () => {
      const v = await flowView(main);
      return v && !v.isRecording && !v.isProcessing && v.statusText.includes('Microphone blocked') ? v : null;
    });
    assert.equal(view.statusText, "⚠️ Microphone blocked: allow Kelvo Flow to use the microphone in your desktop's sound settings, then reopen Kelvo Flow");
    await waitFor('the page log lines', () => logLines(app).some((l) => l.includes('[ui] transcription failed: MIC_SILENT')));
  });

  it('cancels a hands-free dictation on a stop request', async () => {
    await main.evaluate(() => window.__kelvo_e2e.main.startStudioDictation());
    assert.equal((await flowView(main)).isRecording, true);
    await main.evaluate(() => window.__kelvo_e2e.invoke('stop_listening_now', {}));
    const view = await waitFor('the cancel', async () => {
      const v = await flowView(main);
      return v && !v.isRecording ? v : null;
    });
    assert.equal(view.statusText, 'Dictation cancelled');
  });
});
