// The dictation key end to end on --sim: a scripted key press and release reach both windows as
// `voice-gesture` events in order; a rescue reaches both windows; the tray's items are there.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { openBothWindows } from './windows.mjs';
import { waitFor } from './wait.mjs';

function received(page, name) {
  return page.evaluate((name) => window.__got.filter((e) => e.name === name).map((e) => e.payload), name);
}

describe('voice gestures and the rescue in the page', { timeout: 120000 }, () => {
  let app;
  let browser;
  let main;
  let pill;

  before(async () => {
    app = await startApp();
    ({ browser, main, pill } = await openBothWindows(app));
    for (const page of [main, pill]) {
      await page.evaluate(() => {
        window.__got = [];
        for (const name of ['voice-gesture', 'voice-rescue', 'bar-reset'])
          window.__kelvo_e2e.listen(name, (payload) => window.__got.push({ name, payload }));
      });
    }
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it('turns a held key into hold_start then hold_end, in both windows', async () => {
    const keys = await app.sim({ op: 'keys' });
    assert.equal(keys.started, true, 'the sim keys are watched from start-up');
    assert.equal(keys.dictation_key, 'Control_R');
    await app.sim({
      op: 'keys',
      timeline: [
        { key: 'dictation', down: true },
        { key: 'dictation', down: false, after_ms: 600 },
      ],
    });
    for (const page of [main, pill]) {
      await waitFor('hold_end', async () => (await received(page, 'voice-gesture')).length === 2);
      assert.deepEqual(await received(page, 'voice-gesture'), [
        { name: 'hold_start', assistant: false, target: null },
        { name: 'hold_end', assistant: false, target: null },
      ]);
    }
  });

  it('rescues the recording the page left open, and tells both windows', async () => {
    // The page took the held key as its dictation run 1 and ended it. A recording started behind
    // its back is left open while it is idle, and the page asks to stop listening.
    await waitFor('the page to end its dictation', () =>
      main.evaluate(() => {
        const view = window.__kelvo_e2e.main?.flow.view.get();
        return view && !view.isRecording && !view.isProcessing;
      }),
    );
    await main.evaluate(() => window.__kelvo_e2e.invoke('voice_state', { phase: 'idle', run: 1 }));
    await main.evaluate(() => window.__kelvo_e2e.invoke('start_native_recording', {}));
    const answer = await main.evaluate(() => window.__kelvo_e2e.invoke('stop_listening_now', {}));
    assert.equal(answer, null);
    for (const page of [main, pill]) {
      await waitFor('voice-rescue', async () => (await received(page, 'voice-rescue')).length === 1);
      assert.deepEqual(await received(page, 'voice-rescue'), [{ reason: 'bar', run: 1 }]);
    }
    assert.equal((await received(pill, 'bar-reset')).length, 1, 'the bar is reset');
    assert.equal((await received(main, 'bar-reset')).length, 0, 'bar-reset goes to the pill only');
  });

  it('offers the tray items and speaks a note from it', async () => {
    const tray = await app.sim({ op: 'tray' });
    assert.deepEqual(
      tray.menu.map((item) => item.title),
      ['Speak a note', '', 'Stop listening', 'Open Kelvo Flow', '', 'Quit Kelvo Flow'],
    );
    await app.sim({ op: 'tray', click: 'note' });
    await waitFor('a folder note', async () => (await received(main, 'voice-gesture')).length === 4);
    const names = (await received(main, 'voice-gesture')).map((g) => g.name);
    assert.deepEqual(names.slice(2), ['press', 'tap_assistant']);
  });
});
