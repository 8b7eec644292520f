// Page benchmarks in headless Chromium:
//  1. the text rules on a 2,000-word transcript (aim: under 20 ms);
//  2. the main window from navigation to its state ready, with 1,000 history records and
//     50 folders of 200 notes each in storage (aim: under 500 ms), against build/kelvo-flow;
//  3. the page's side of a dictation, from the transcript's arrival to the paste command, with
//     the Kelvo Engine off, on an empty and on that heavy storage (aim: under 15 ms);
//  4. one frame of the orb at 56 px (at 1x and 3x) and 220 px (aim: well under a 16.7 ms frame).
// Usage: node bench/page/run.mjs [rules|start|flow|orb]   (all by default)
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { startApp } from '../../tests/e2e/app.mjs';
import { openBrowser } from '../../tests/e2e/browser.mjs';

const requireFromUi = createRequire(new URL('../../ui/package.json', import.meta.url));
const esbuild = requireFromUi('esbuild');

const WORDS = 2000;
const START_RUNS = Number(process.env.START_RUNS || 10);
const which = process.argv[2] || 'all';

async function benchRules(context) {
  const bundle = await esbuild.build({
    entryPoints: [fileURLToPath(new URL('./textRulesEntry.ts', import.meta.url))],
    bundle: true,
    format: 'iife',
    target: 'es2020',
    write: false,
  });
  for (const command of [true, false]) {
    // A fresh page each time, so the first run is cold.
    const page = await context.newPage();
    await page.addScriptTag({ content: bundle.outputFiles[0].text });
    const result = await page.evaluate(([words, cmd]) => globalThis.kelvoBench.timeRules(words, cmd, 5, 50), [WORDS, command]);
    const verdict = result.median_ms < 20 ? 'met' : 'MISSED';
    const what = command ? 'opening with a folder command' : 'no folder command';
    console.log(`text rules, ${WORDS} words, ${what} (${result.chars} chars): first run ${result.first_ms.toFixed(1)} ms, then median ${result.median_ms.toFixed(2)} ms, max ${result.max_ms.toFixed(2)} ms of 50 runs (aim < 20 ms: ${verdict})`);
    await page.close();
  }
}

async function benchOrb(context) {
  const bundle = await esbuild.build({
    entryPoints: [fileURLToPath(new URL('./orbEntry.ts', import.meta.url))],
    bundle: true,
    format: 'iife',
    target: 'es2020',
    write: false,
  });
  const page = await context.newPage();
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  for (const [size, ratio, mood] of [[56, 1, 'thinking'], [56, 3, 'thinking'], [40, 2, 'thinking'], [220, 1, 'celebrate'], [220, 2, 'celebrate']]) {
    const r = await page.evaluate(([s, k, m]) => globalThis.kelvoBench.timeOrb(s, k, m, 300), [size, ratio, mood]);
    console.log(`orb frame, ${size} px at ${ratio}x (${r.width} px backing, ${r.points} points, ${mood}): median ${r.median_ms.toFixed(2)} ms (maths ${r.maths_ms.toFixed(2)} ms), p99 ${r.p99_ms.toFixed(2)} ms of 300 frames`);
  }
  await page.close();
}

const FLOW_RUNS = Number(process.env.FLOW_RUNS || 30);

async function benchFlow(context) {
  const bundle = await esbuild.build({
    entryPoints: [fileURLToPath(new URL('./flowEntry.ts', import.meta.url))],
    bundle: true,
    format: 'iife',
    target: 'es2020',
    write: false,
  });
  for (const seed of [{}, heavyStorage()]) {
    const page = await context.newPage();
    await page.addScriptTag({ content: bundle.outputFiles[0].text });
    const result = await page.evaluate(([s, runs]) => globalThis.kelvoBench.timeFlow(s, runs), [seed, FLOW_RUNS]);
    const verdict = result.median_ms < 15 ? 'met' : 'MISSED';
    const what = Object.keys(seed).length ? '1,000 history records + 50 x 200 notes' : 'empty storage';
    console.log(`transcript to paste command, Kelvo Engine off, ${what}: first ${result.first_ms.toFixed(1)} ms, then median ${result.median_ms.toFixed(2)} ms, max ${result.max_ms.toFixed(2)} ms of ${FLOW_RUNS} runs (aim < 15 ms: ${verdict})`);
    await page.close();
  }
}

// The stored data of a heavy user, as the page stores it.
function heavyStorage() {
  const day = Date.UTC(2026, 0, 1);
  const text = (i) => `Note number ${i}: call the supplier about the invoice and review the deck before Friday`;
  const history = Array.from({ length: 1000 }, (_, i) => ({
    id: String(day + i * 60_000), timestamp: '10:00', rawText: text(i), polishedText: text(i), style: 'professional',
    appName: 'Slack', latencyMs: 300, createdAt: new Date(day + i * 60_000).toISOString(),
  }));
  const folders = Array.from({ length: 50 }, (_, f) => ({
    id: f === 0 ? 'saved-messages' : `folder-f${f}`, name: f === 0 ? 'Saved Messages' : `Folder ${f}`, description: '',
    createdAt: 'Today',
    entries: Array.from({ length: 200 }, (_, n) => ({
      id: `entry-${day + n}`, timestamp: '10:00', createdAt: new Date(day + n * 1000).toISOString(), rawText: text(n),
      polishedText: text(n), subject: 'Meetings & Communications', priority: 'Normal', completed: n % 3 === 0,
    })),
  }));
  return { wf_history: JSON.stringify(history), wf_smart_folders_v1: JSON.stringify(folders) };
}

// `seed` null: an empty storage, the baseline that shows what loading the page itself costs.
async function benchStart(context, seed) {
  const app = await startApp();
  try {
    const chars = seed ? Object.values(seed).reduce((n, v) => n + v.length, 0) : 0;
    if (seed) {
      await context.addInitScript((values) => {
        if (localStorage.getItem('wf_history') === null) {
          for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
        }
      }, seed);
    }
    const page = await context.newPage();
    const times = [];
    for (let i = 0; i <= START_RUNS; i++) {
      // Through a blank page: a second visit that differs only in its fragment would not load again.
      await page.goto('about:blank');
      await page.goto(app.pageUrl('main'));
      await page.waitForFunction(() => performance.getEntriesByName('kelvo:main-ready').length > 0, null, { timeout: 30000 });
      const ms = await page.evaluate(() => performance.getEntriesByName('kelvo:main-ready')[0].startTime);
      const notes = await page.evaluate(() => window.__kelvo_e2e.main.current().folders.folderNotes().length);
      if (seed && notes !== 50 * 200) throw new Error(`the page read ${notes} notes, not ${50 * 200}`);
      if (i > 0) times.push(ms); // the first load fills the storage and warms the cache
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    const verdict = median < 500 ? 'met' : 'MISSED';
    const what = seed ? `1,000 history records + 50 x 200 notes (${(chars / 1e6).toFixed(1)} M chars stored)` : 'empty storage (baseline)';
    console.log(`page start to state ready, ${what}: median ${median.toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms over ${times.length} loads (aim < 500 ms: ${verdict})`);
  } finally {
    await app.stop();
  }
}

const { browser, context } = await openBrowser();
try {
  if (which === 'all' || which === 'rules') await benchRules(context);
  if (which === 'all' || which === 'flow') await benchFlow(context);
  if (which === 'all' || which === 'orb') await benchOrb(context);
  if (which === 'all' || which === 'start') {
    const empty = await browser.newContext();
    await empty.addInitScript(() => {
      window.__kelvo_e2e = true;
    });
    await benchStart(empty, null);
    await benchStart(context, heavyStorage());
  }
} finally {
  await browser.close();
}
