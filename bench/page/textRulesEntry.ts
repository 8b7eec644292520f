// Bundled for the browser by run.mjs: the text rules a dictation goes through, timed in the page.
import {
  applyQuickPhrases,
  basicCleanup,
  classifySubject,
  cleanContent,
  formatForInsertion,
  inferAssistantFolder,
  parseFolderCommand,
} from '../../ui/src/text';

const FOLDERS = ['Saved Messages', 'Work', 'Ideas', 'To-do', 'Client Projects', 'Garden', 'Travel', 'Finance'];
const FOLDER_REFS = FOLDERS.map((name, i) => ({ id: `f${i}`, name }));
const VOCABULARY = Array.from({ length: 50 }, (_, i) => `Term${i}`);
const PHRASES = Array.from({ length: 20 }, (_, i) => ({ trigger: `shortcut${i}`, expansion: `expanded phrase ${i}` }));
const FIELD = { found: true, before_text: 'Hi,', next_char: 'w', hint: '', single_line: false, secure: false, search: false, no_text_box: false };

const WORDS = ('um so i think we should like basically send the invoice to the client by friday wait no monday and ' +
  'the the deck needs a review btw pls check the budget you know and i mean the api bug is urgent ' +
  'term7 shortcut3 hey anna can you call the supplier tmrw gonna be fine okay').split(' ');

// With `command`, the transcript opens with a spoken folder command; without, every folder
// pattern has to scan the whole text before it fails.
export function transcript(words: number, command: boolean): string {
  const out: string[] = [];
  for (let i = 0; i < words; i++) out.push(WORDS[i % WORDS.length]);
  return `${command ? 'add to work: ' : ''}${out.join(' ')}`;
}

// Everything the page does to one transcript with the local rules.
export function runRules(text: string): number {
  const phrased = applyQuickPhrases(text, PHRASES);
  const cleaned = basicCleanup(phrased, VOCABULARY);
  const command = parseFolderCommand(phrased, FOLDERS);
  const inferred = inferAssistantFolder(phrased, FOLDER_REFS, null);
  const subject = classifySubject(cleaned);
  const content = cleanContent(cleaned);
  const inserted = formatForInsertion(cleaned, FIELD);
  return inserted.length + content.length + subject.subject.length + (command?.content.length ?? 0) + inferred.content.length;
}

// Median and maximum of `runs` timed runs after `warmup` untimed ones, in milliseconds.
// The first run (cold: patterns compiled, code not yet optimised), then the median and maximum
// of `runs` timed runs after `warmup` untimed ones, in milliseconds. Every run gets a text of
// its own, so no cached result of an earlier run can be reused.
export function timeRules(words: number, command: boolean, warmup: number, runs: number): { first_ms: number; median_ms: number; max_ms: number; chars: number } {
  const text = transcript(words, command);
  let start = performance.now();
  runRules(`${text} first`);
  const first = performance.now() - start;
  for (let i = 0; i < warmup; i++) runRules(`${text} warm${i}`);
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const variant = `${text} run${i}`;
    start = performance.now();
    runRules(variant);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { first_ms: first, median_ms: times[Math.floor(times.length / 2)], max_ms: times[times.length - 1], chars: text.length };
}

(globalThis as { kelvoBench?: unknown }).kelvoBench = { timeRules };
