// A whole dictation on --sim with both windows open: the dictation key held while the microphone
// plays sound, the scripted transcript cleaned up and polished by a stand-in Kelvo Engine, pasted
// into the application in front, recorded in the main page's history and folders (and their
// documents on disk), while the Voice Bar page goes through listening, processing and its notice;
// polishing switched off, the engine down, and Esc while listening.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { rmSync } from 'node:fs';
import { after, before, beforeEach, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { documentOf, readIfThere, throwawayHome } from './home.mjs';
import { openBrowser } from './browser.mjs';
import { waitFor } from './wait.mjs';
import { TONE } from './tone.mjs';

const EDITOR = { name: 'Text Editor', bundle_id: 'org.example.TextEditor', pid: 4242, window: 7 };

// The Kelvo Engine's part: answers /polish with what the test scripted, and keeps the requests.
async function startEngine() {
  const requests = [];
  let answer = () => ({});
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      if (req.method !== 'POST' || req.url !== '/polish') {
        res.writeHead(404, { 'Content-Type': 'application/json' }).end('{"error":"not here"}');
        return;
      }
      const request = JSON.parse(body);
      requests.push(request);
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ engine: 'e2e', ...answer(request) }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    answer: (fn) => {
      answer = fn;
    },
    // The engine goes away: its port refuses connections from now on.
    down: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}



describe('dictation end to end in both windows', { timeout: 60000 }, () => {
  let engine;
  let app;
  let browser;
  let main;
  let pill;
  let home;
  let base;

  const view = () => main.evaluate(() => window.__kelvo_e2e.main.flow.view.get());
  const state = (fn) => main.evaluate(fn);
  const idle = async () => {
    const v = await view();
    return !v.isRecording && !v.isProcessing;
  };
  const keystrokes = async () => (await app.sim({ op: 'keystrokes' })).keys;
  // The dictation key down, then up after `ms`: a hold from 380 ms, a tap below.
  const pressDictationKey = (ms) =>
    app.sim({ op: 'keys', timeline: [{ key: 'dictation', down: true }, { key: 'dictation', down: false, after_ms: ms }] });
  // The bar's phases as the pill page received them, repeats folded, and the notices it drew.
  const barPhases = () =>
    pill.evaluate(() => window.__bar.phases.filter((p, i, all) => i === 0 || all[i - 1] !== p));
  const drawnNotice = (headline) =>
    waitFor(`the notice "${headline}" on the pill`, () =>
      pill.evaluate((h) => window.__bar.drawn.find((n) => n.headline === h) ?? null, headline),
    );

  before(async () => {
    const made = throwawayHome('kelvo-e2e-flow-');
    ({ home, base } = made);
    engine = await startEngine();
    app = await startApp({ env: { ...made.env, KELVO_SERVICE_URL: engine.url } });
    const opened = await openBrowser();
    browser = opened.browser;
    main = await opened.context.newPage();
    pill = await opened.context.newPage();
    const windows = await app.sim({ op: 'windows' });
    const pillWindow = windows.find((w) => w.label === 'pill');
    await pill.setViewportSize({ width: pillWindow.width, height: pillWindow.height });
    await main.goto(app.pageUrl());
    await pill.goto(app.pageUrl('pill'));
    await main.waitForFunction(() => typeof window.__kelvo_e2e?.main?.current === 'function');
    await pill.waitForFunction(() => typeof window.__kelvo_e2e?.bar === 'object');
    await main.evaluate(() => window.__kelvo_e2e.listen('voice-gesture', (g) => window.__gestures?.push(g.name)));
    await pill.evaluate(() => {
      const bar = { phases: [], drawn: [] };
      window.__bar = bar;
      window.__kelvo_e2e.listen('bar-state', (s) => bar.phases.push(s.phase));
      // Every notice the page draws, read from the page itself.
      new MutationObserver(() => {
        const shown = document.querySelector('.vb-notice');
        if (!shown) return;
        const notice = {
          headline: shown.querySelector('.vb-notice__headline')?.textContent ?? '',
          detail: shown.querySelector('.vb-notice__detail')?.textContent ?? '',
        };
        const last = bar.drawn.at(-1);
        if (!last || last.headline !== notice.headline || last.detail !== notice.detail) bar.drawn.push(notice);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await waitFor('an event stream from each window', async () => {
      const clients = await app.sim({ op: 'event_clients' });
      return clients.main >= 1 && clients.pill >= 1;
    });

    // A text editor in front with an empty text area focused, and a microphone that hears sound.
    await app.sim({ op: 'front_app', app: EDITOR });
    await app.sim({ op: 'focused_element', pid: EDITOR.pid, role: 'AXTextArea', value: '', range: [0, 0] });
    await app.sim({ op: 'microphone', samples: TONE, rate: 16000, channels: 1 });
  });

  beforeEach(async () => {
    await waitFor('the flow to be idle', idle);
    await pill.evaluate(() => {
      window.__bar.phases = [];
      window.__bar.drawn = [];
    });
    await main.evaluate(() => {
      window.__gestures = [];
    });
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await engine?.down();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('pastes a held dictation as the engine wrote it, and records it in history and Saved Messages', async () => {
    const said = 'um so the meeting is moved to friday';
    const polished = 'The meeting has moved to Friday.';
    engine.answer(() => ({ text: polished }));
    await app.sim({ op: 'transcriber', clear: true, queue: [said] });
    const before = (await keystrokes()).length;

    await pressDictationKey(1000);
    const notice = await drawnNotice('Inserted');
    assert.match(notice.detail, /^Saved to Saved Messages · \d+\.\d s$/);
    await waitFor('the dictation to end', idle);

    // What the engine was asked: the raw words, for the application in front.
    const request = engine.requests.at(-1);
    assert.equal(request.transcript, said);
    assert.equal(request.mode, 'dictation');
    assert.equal(request.app_label, EDITOR.name);

    assert.equal((await app.sim({ op: 'clipboard' })).text, polished);
    const keys = (await keystrokes()).slice(before);
    assert.deepEqual(keys.map((k) => [k.down, k.front_bundle_id]), [[true, EDITOR.bundle_id], [false, EDITOR.bundle_id]]);

    const record = await state(() => window.__kelvo_e2e.main.current().history.history.get()[0]);
    assert.equal(record.rawText, said);
    assert.equal(record.polishedText, polished);
    assert.equal(record.appName, EDITOR.name);
    assert.equal(record.folderRouted, 'Saved Messages');

    // A dictation the engine may polish leaves a copy in Saved Messages, rewritten with the
    // engine's text; the folder's document on disk follows.
    const saved = await state(() =>
      window.__kelvo_e2e.main.current().folders.smartFolders.get().find((f) => f.name === 'Saved Messages').entries[0],
    );
    assert.equal(saved.rawText, said);
    assert.equal(saved.polishedText, polished);
    await waitFor('the Saved Messages document', () => readIfThere(documentOf(base, 'Saved Messages'))?.includes(polished));

    assert.deepEqual((await barPhases()).slice(0, 3), ['listening', 'processing', 'notice']);
    assert.equal((await view()).statusText, '✨ Polished by the Kelvo Engine (professional) • Copied & saved in "Saved Messages"');
  });

  it('files a folder note held with Control into the folder chosen on the Voice Bar', async () => {
    const said = 'try a sourdough starter this weekend';
    const note = 'Try a sourdough starter this weekend.';
    engine.answer((r) => (r.mode === 'assistant' ? { text: note, folder_action: 'add', folder_name: 'Ideas', folder_content: note } : {}));
    await app.sim({ op: 'transcriber', clear: true, queue: [said] });
    const before = (await keystrokes()).length;

    await app.sim({
      op: 'keys',
      timeline: [
        { key: 'control', down: true },
        { key: 'dictation', down: true, after_ms: 20 },
      ],
    });
    // The key stays down, past the hold, while the folder is chosen on the bar.
    await waitFor('the held folder note', () => state(() => window.__gestures.includes('hold_start_assistant')));
    await pill.getByRole('radio', { name: 'Ideas' }).click();
    await waitFor('the choice in the main page', () => state(() => window.__kelvo_e2e.main.current().chosenFolder.get() === 'Ideas'));
    await app.sim({
      op: 'keys',
      timeline: [
        { key: 'dictation', down: false },
        { key: 'control', down: false, after_ms: 20 },
      ],
    });

    const notice = await drawnNotice('Ideas');
    assert.equal(notice.detail, `Added · “${note}”`);
    await waitFor('the note to be filed', idle);
    assert.equal(engine.requests.at(-1).mode, 'assistant');

    const ideas = await state(() => window.__kelvo_e2e.main.current().folders.smartFolders.get().find((f) => f.name === 'Ideas'));
    assert.equal(ideas.entries.length, 1);
    assert.equal(ideas.entries[0].polishedText, note);
    await waitFor('the Ideas document', () => readIfThere(documentOf(base, 'Ideas'))?.includes(note));
    assert.equal((await view()).statusText, '📁 Added to "Ideas" and polished');
    assert.equal((await keystrokes()).length, before, 'a folder note is not pasted');
    assert.deepEqual((await barPhases()).slice(0, 3), ['listening', 'processing', 'notice']);
  });

  it('with polishing switched off, pastes the basic clean-up without asking the engine and still keeps the copy', async () => {
    await state(() => window.__kelvo_e2e.main.current().styles.aiPolishEnabled.set(false));
    const said = 'uh call the plumber tomorrow';
    await app.sim({ op: 'transcriber', clear: true, queue: [said] });
    const asked = engine.requests.length;
    const before = (await keystrokes()).length;

    await pressDictationKey(1000);
    const notice = await drawnNotice('Inserted');
    assert.match(notice.detail, /^Saved to Saved Messages · \d+\.\d s$/);
    await waitFor('the dictation to end', idle);
    await state(() => window.__kelvo_e2e.main.current().styles.aiPolishEnabled.set(true));

    assert.equal(engine.requests.length, asked, 'the engine is not asked');
    const record = await state(() => window.__kelvo_e2e.main.current().history.history.get()[0]);
    assert.equal(record.rawText, said);
    assert.equal(record.polishedText, 'Call the plumber tomorrow.');
    assert.equal((await app.sim({ op: 'clipboard' })).text, record.polishedText);
    assert.equal((await keystrokes()).length, before + 2, 'the paste keystroke was sent');
    // The copy is made for every dictation the engine may be asked about, which is decided by who
    // asks (a dictation from the key), not by the polishing setting.
    const saved = await state(() =>
      window.__kelvo_e2e.main.current().folders.smartFolders.get().find((f) => f.name === 'Saved Messages').entries[0],
    );
    assert.deepEqual([saved.rawText, saved.polishedText], [said, record.polishedText]);
  });

  it('pastes the basic clean-up when the Kelvo Engine is down, and says so on the bar', async () => {
    await engine.down();
    const said = 'please send the report by noon';
    await app.sim({ op: 'transcriber', clear: true, queue: [said] });
    const before = (await keystrokes()).length;

    await pressDictationKey(1000);
    const notice = await drawnNotice('Offline · basic clean-up');
    assert.equal(notice.detail, 'No internet connection · Inserted and saved to Saved Messages');
    await waitFor('the dictation to end', idle);

    const record = await state(() => window.__kelvo_e2e.main.current().history.history.get()[0]);
    assert.equal(record.rawText, said);
    assert.equal(record.polishedText, 'Please send the report by noon.');
    assert.equal((await app.sim({ op: 'clipboard' })).text, record.polishedText);
    assert.equal((await keystrokes()).length, before + 2, 'the paste keystroke was sent');
    // The copy in Saved Messages belongs to every dictation the engine may polish, whether or not
    // it answers: it keeps the basic clean-up.
    const saved = await state(() =>
      window.__kelvo_e2e.main.current().folders.smartFolders.get().find((f) => f.name === 'Saved Messages').entries[0],
    );
    assert.deepEqual([saved.rawText, saved.polishedText], [said, record.polishedText]);
    assert.equal((await view()).statusText, '⚠️ No internet connection, so only a basic clean-up was applied.');
  });

  it('cancels a hands-free dictation on Esc, and pastes nothing', async () => {
    await app.sim({ op: 'transcriber', clear: true, queue: ['this must never be pasted'] });
    const before = (await keystrokes()).length;
    const records = await state(() => window.__kelvo_e2e.main.current().history.history.get().length);

    await pressDictationKey(60);
    await waitFor('a hands-free dictation', async () => {
      const v = await view();
      return v.isRecording && v.mode === 'latched';
    });
    await waitFor('Esc to be grabbed', async () => (await app.sim({ op: 'keys' })).escape_grabbed);
    assert.equal((await app.sim({ op: 'keys', escape: true })).escape_handled, true);

    await waitFor('the cancel', async () => (await view()).statusText === 'Dictation cancelled');
    await waitFor('the bar hidden', async () => (await barPhases()).at(-1) === 'idle');
    assert.deepEqual(await barPhases(), ['listening', 'idle']);
    assert.equal((await view()).isProcessing, false);
    // The core is left idle: the microphone released and Esc no longer taken from other applications.
    await waitFor('the microphone released', async () => !(await app.sim({ op: 'microphone' })).stream_running);
    await waitFor('Esc let go', async () => !(await app.sim({ op: 'keys' })).escape_grabbed);
    assert.equal((await keystrokes()).length, before, 'nothing pasted');
    assert.equal(await state(() => window.__kelvo_e2e.main.current().history.history.get().length), records);
  });
});
