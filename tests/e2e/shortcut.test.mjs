// The global shortcut Alt+Space end to end on --sim: the main page registers it at start (the
// sim's key facility holds it), a press through /sim starts a hands-free dictation and a second
// press finishes it; a grab the desktop refuses is only a console warning and a log line.
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { throwawayHome } from './home.mjs';
import { openBothWindows } from './windows.mjs';
import { waitFor } from './wait.mjs';
import { TONE } from './tone.mjs';


describe('the global shortcut Alt+Space', { timeout: 60000 }, () => {
  let app;
  let browser;
  let main;
  let home;
  const warnings = [];

  const view = () => main.evaluate(() => window.__kelvo_e2e.main.flow.view.get());
  const grabbed = async () => (await app.sim({ op: 'shortcut' })).grabbed;

  before(async () => {
    const made = throwawayHome('kelvo-e2e-shortcut-');
    home = made.home;
    // Nothing listens there: the page keeps its own clean-up of the text.
    app = await startApp({ env: { ...made.env, KELVO_SERVICE_URL: 'http://127.0.0.1:9' } });
    ({ browser, main } = await openBothWindows(app));
    main.on('console', (message) => {
      if (message.type() === 'warning') warnings.push(message.text());
    });
    await main.waitForFunction(() => typeof window.__kelvo_e2e?.main?.current === 'function');
    await app.sim({ op: 'microphone', samples: TONE, rate: 16000, channels: 1 });
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('is registered by the main page at start, and nothing else is', async () => {
    await waitFor('Alt+Space to be grabbed', async () => (await grabbed()).includes('Alt+Space'));
    assert.deepEqual(await grabbed(), ['Alt+Space']);
    assert.match(readFileSync(app.logFile, 'utf8'), /^\[shortcut\] Alt\+Space registered for the window 'main'$/m);
  });

  it('starts a hands-free dictation on a press and finishes it on the next', async () => {
    await app.sim({ op: 'transcriber', clear: true, queue: ['the shortcut works'] });
    assert.equal((await app.sim({ op: 'shortcut', press: 'Alt+Space' })).pressed, 'Alt+Space');
    const listening = await waitFor('a hands-free recording', async () => {
      const v = await view();
      return v.isRecording && v.mode === 'latched' ? v : null;
    });
    assert.equal(listening.statusText, 'Listening • Press Alt+Space again to finish');
    // A second of sound recorded, as a person speaks before pressing again: a press that came
    // before the microphone started would be a dictation of nothing.
    await waitFor('a second of recording', async () => (await app.sim({ op: 'microphone' })).stream_running && (await view()).recordingDuration >= 1);

    await app.sim({ op: 'shortcut', press: 'alt+space' });
    await waitFor('the dictation to end', async () => {
      const v = await view();
      return !v.isRecording && !v.isProcessing;
    });
    const record = await main.evaluate(() => window.__kelvo_e2e.main.current().history.history.get()[0]);
    assert.equal(record.rawText, 'the shortcut works');
  });

  it('only warns when the desktop will not give the shortcut, and the page goes on', async () => {
    await app.sim({ op: 'shortcut', fail: 'another application holds it' });
    await main.reload();
    await main.waitForFunction(() => typeof window.__kelvo_e2e?.main?.current === 'function');
    await waitFor('the warning on the console', () =>
      warnings.find((w) => w.includes('global shortcut: registering Alt+Space failed')),
    );
    assert.match(readFileSync(app.logFile, 'utf8'), /^\[shortcut\] Alt\+Space not available: another application holds it$/m);
    assert.deepEqual(await grabbed(), [], 'nothing holds it now');
    await assert.rejects(app.sim({ op: 'shortcut', press: 'Alt+Space' }), /not_found: nothing holds Alt\+Space/);
    const v = await view();
    assert.equal(v.isRecording, false);
    assert.doesNotMatch(v.statusText, /Alt\+Space/);
  });
});
