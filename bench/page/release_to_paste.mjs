// A whole dictation on --sim: from the release of the held dictation key to the paste keystroke,
// against the engine's decode time alone. The real whisper.cpp path runs on the base-sized
// generated model (written here, never downloaded) with the sim microphone playing a speech
// file; the main window runs in headless Chromium with the Kelvo Engine off, so the paste
// follows the local clean-up. The sim stamps the key release and the posted keys on one clock;
// the core's "[rec] … in N ms" line gives the decode time. What is left is what the flow adds:
// stopping the capture, the resampling, the command round trips, the page's pipeline, the
// clipboard and the paste's fixed 35 ms settle (aim: under 50 ms). The core's "[rec] stop
// waited" line splits off what the stop waits for outside the flow: the microphone's last
// buffers, and a language-probe pass in flight ending at its next step.
// Usage: node bench/page/release_to_paste.mjs   (RELEASE_RUNS=7 by default; needs espeak-ng)
// RELEASE_MODEL=tiny uses the small generated model instead (one word, a short decode): on a
// machine too busy for the base-sized decode to finish within the page's 30 s limit, the
// flow's own share is still measured. When KELVO_BENCH_ROWS names a file, the medians are also
// appended to it as rows of bench/run.sh's table (tab-separated: figure, ours, anchor name,
// anchor value, ratio, aim, verdict).
import { spawnSync } from 'node:child_process';
import { appendFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp } from '../../tests/e2e/app.mjs';
import { openBrowser } from '../../tests/e2e/browser.mjs';
import { waitFor } from '../../tests/e2e/wait.mjs';

const RUNS = Number(process.env.RELEASE_RUNS || 7);
const MODEL = process.env.RELEASE_MODEL === 'tiny' ? ['--size', 'tiny', '--decode', 'word'] : ['--size', 'base', '--decode', 'speech'];
const SPEECH = 'please send the quarterly report to the whole team before friday';
const TARGET = { name: 'Editor', bundle_id: 'org.example.editor', pid: 4242, window: 7 };
const PASTE_SETTLE_MS = 35; // the paste's wait between the clipboard and the keystroke
const AIM_MS = 50;

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'kelvo-release-bench-'));

function run(program, args) {
  const r = spawnSync(program, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${program} ${args.join(' ')} failed: ${r.error?.message ?? r.stderr}`);
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const decodeLines = (logFile) =>
  readFileSync(logFile, 'utf8')
    .split('\n')
    .map((l) => /^\[rec\] ([0-9.]+) s of audio → (\d+) chars \(\w+\) in (\d+) ms$/.exec(l))
    .filter(Boolean)
    .map((m) => ({ seconds: Number(m[1]), chars: Number(m[2]), ms: Number(m[3]) }));

const stopWaitLines = (logFile) =>
  readFileSync(logFile, 'utf8')
    .split('\n')
    .map((l) => /^\[rec\] stop waited (\d+) ms for the microphone and (\d+) ms for the engine$/.exec(l))
    .filter(Boolean)
    .map((m) => ({ microphone: Number(m[1]), engine: Number(m[2]) }));

// The page's own lines for one run: its release-to-transcript time and the paste command's time.
const pageLines = (logFile) => {
  const lines = readFileSync(logFile, 'utf8').split('\n');
  const numbers = (re) => lines.map((l) => re.exec(l)).filter(Boolean).map((m) => Number(m[1]));
  return { transcribed: numbers(/^\[ui\] transcribed (\d+) ms after release$/), paste: numbers(/^\[ui\] paste result=true in (\d+) ms$/) };
};

// Appends rows [figure, ours, aim, verdict] (no anchor here) to the table's rows file, if one is named.
function appendTableRows(rows) {
  const file = process.env.KELVO_BENCH_ROWS;
  if (!file) return;
  const cell = (v) => String(v ?? '').replace(/[\t\r\n]/g, ' ');
  appendFileSync(file, rows.map(([figure, ours, aim, verdict]) => [figure, ours, '', '', '', aim, verdict].map(cell).join('\t') + '\n').join(''));
}

let app;
let browser;
try {
  run(join(repoRoot, 'build', 'make-test-models'), [join(work, 'models'), ...MODEL]);
  const wav = join(work, 'speech.wav');
  run('espeak-ng', ['-w', wav, SPEECH]);
  const wavSeconds = (readFileSync(wav).length - 44) / 2 / 22050;

  app = await startApp({ env: { KELVO_WHISPER_MODELS: join(work, 'models'), HOME: join(work, 'home'), XDG_DATA_HOME: join(work, 'data') } });
  await app.sim({ op: 'microphone', file: wav });
  await app.sim({ op: 'front_app', app: TARGET, running: [TARGET], main_window_focused: false });
  await app.sim({ op: 'focused_element', pid: TARGET.pid, role: 'AXTextField', value: '', range: [0, 0] });

  const opened = await openBrowser();
  browser = opened.browser;
  // The Kelvo Engine off, before the page reads its settings.
  await opened.context.addInitScript(() => localStorage.setItem('kelvo_ai_polish', 'false'));
  const main = await opened.context.newPage();
  await main.goto(app.pageUrl());
  const flowView = () => main.evaluate(() => window.__kelvo_e2e.main?.flow.view.get() ?? null);
  await waitFor('the main window', async () => (await flowView()) !== null);
  await waitFor('an event stream', async () => (await app.sim({ op: 'event_clients' })).main >= 1);

  // The key is held past the end of the speech, as a person finishes speaking before letting go.
  const holdMs = Math.ceil(wavSeconds * 1000) + 300;
  const rows = [];
  for (let i = 0; i <= RUNS; i++) {
    const keysBefore = (await app.sim({ op: 'keystrokes' })).keys.length;
    const decodesBefore = decodeLines(app.logFile).length;
    const waitsBefore = stopWaitLines(app.logFile).length;
    const pageBefore = pageLines(app.logFile);
    await app.sim({
      op: 'keys',
      timeline: [
        { key: 'dictation', down: true },
        { key: 'dictation', down: false, after_ms: holdMs },
      ],
    });
    const failuresBefore = readFileSync(app.logFile, 'utf8').split('\n').filter((l) => l.startsWith('[ui] transcription failed')).length;
    const pasted = await waitFor(
      'the paste keystroke',
      async () => {
        const failures = readFileSync(app.logFile, 'utf8').split('\n').filter((l) => l.startsWith('[ui] transcription failed'));
        if (failures.length > failuresBefore) return { failed: failures.at(-1) };
        return (await app.sim({ op: 'keystrokes' })).keys.slice(keysBefore).find((k) => k.down);
      },
      { timeoutMs: 120000, everyMs: 20 },
    );
    if (pasted.failed) {
      throw new Error(`${pasted.failed}: the decode outlasted the page's limit on this machine (RELEASE_MODEL=tiny measures the flow with a short decode)`);
    }
    const released = (await app.sim({ op: 'keys' })).last_change;
    const decode = await waitFor('the decode line', () => decodeLines(app.logFile)[decodesBefore], { timeoutMs: 10000 });
    if (released?.key !== 'dictation' || released.down !== false) throw new Error(`the last key change was not the release: ${JSON.stringify(released)}`);
    if (decode.chars === 0) throw new Error('the engine gave no text');
    await waitFor('the flow to be idle', async () => {
      const v = await flowView();
      return v && !v.isRecording && !v.isProcessing;
    });
    const total = pasted.at_ms - released.at_ms;
    const page = await waitFor('the page lines', () => {
      const now = pageLines(app.logFile);
      return now.paste.length > pageBefore.paste.length ? now : null;
    });
    const transcribed = page.transcribed[pageBefore.transcribed.length];
    const waited = stopWaitLines(app.logFile)[waitsBefore];
    // The first run pays for loading the model and compiling the page's code: not counted.
    if (i > 0) {
      rows.push({
        total,
        decode: decode.ms,
        added: total - decode.ms,
        toTranscript: transcribed - decode.ms, // the page's release to its transcript, less the decode
        microphone: waited.microphone,
        engine: waited.engine,
        // Everything but the decode, the stop's two waits and the paste's fixed settle.
        own: total - decode.ms - waited.microphone - waited.engine - PASTE_SETTLE_MS,
        paste: page.paste[pageBefore.paste.length], // the paste command as the page saw it
        seconds: decode.seconds,
        chars: decode.chars,
      });
    }
  }

  const added = median(rows.map((r) => r.added));
  console.log(`release to paste keystroke on --sim, ${MODEL[1]}-sized generated model, ${rows[0].seconds} s of speech (${rows[0].chars} chars), median of ${rows.length} runs:`);
  console.log(`  release to paste: ${median(rows.map((r) => r.total)).toFixed(1)} ms; engine decode alone: ${median(rows.map((r) => r.decode)).toFixed(1)} ms`);
  console.log(`  the flow adds ${added.toFixed(1)} ms (min ${Math.min(...rows.map((r) => r.added)).toFixed(1)}, max ${Math.max(...rows.map((r) => r.added)).toFixed(1)}), of which ${PASTE_SETTLE_MS} ms is the paste's fixed settle (aim < ${AIM_MS} ms: ${added < AIM_MS ? 'met' : 'MISSED'})`);
  console.log(`  of it: page's release to transcript less the decode ${median(rows.map((r) => r.toTranscript)).toFixed(1)} ms; paste command ${median(rows.map((r) => r.paste)).toFixed(1)} ms (its fixed waits included)`);
  console.log(`  the stop's waits: microphone ${median(rows.map((r) => r.microphone)).toFixed(1)} ms, engine ${median(rows.map((r) => r.engine)).toFixed(1)} ms (max ${Math.max(...rows.map((r) => r.engine))}); the rest, the flow's own work: ${median(rows.map((r) => r.own)).toFixed(1)} ms (min ${Math.min(...rows.map((r) => r.own)).toFixed(1)}, max ${Math.max(...rows.map((r) => r.own)).toFixed(1)})`);
  const own = median(rows.map((r) => r.own));
  appendTableRows([
    [`release to paste keystroke, ${MODEL[1]}-sized model, median (ms)`, median(rows.map((r) => r.total)).toFixed(1)],
    ['  the engine\'s decode alone (ms)', median(rows.map((r) => r.decode)).toFixed(1)],
    ['  what the flow adds, the paste\'s 35 ms settle included (ms)', added.toFixed(1), `< ${AIM_MS}`, added < AIM_MS ? 'met' : 'MISSED'],
    ['  the flow\'s own work, its waits and the settle left out (ms)', own.toFixed(1)],
  ]);
  console.log(`release_to_paste_median_ms=${median(rows.map((r) => r.total)).toFixed(1)} decode_median_ms=${median(rows.map((r) => r.decode)).toFixed(1)} flow_added_median_ms=${added.toFixed(1)} flow_own_median_ms=${median(rows.map((r) => r.own)).toFixed(1)}`);
} catch (error) {
  if (app) console.error(readFileSync(app.logFile, 'utf8').split('\n').slice(-30).join('\n'));
  throw error;
} finally {
  await browser?.close();
  await app?.stop();
  rmSync(work, { recursive: true, force: true });
}
