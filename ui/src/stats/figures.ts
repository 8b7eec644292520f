// The figures of the Stats screen and of Home's right column, from the dictation history.
import type { HistoryRecord } from '../data/records';
import { dayIndex, recordsPerDay } from './days';
import { tokens, wordCount } from './words';

const WORDS_PER_PAGE = 500;

// Words of all written texts.
export function totalWords(history: readonly HistoryRecord[]): number {
  return history.reduce((sum, r) => sum + wordCount(r.polishedText), 0);
}

// Spoken words per minute over the records that know how long they were spoken for (more
// than a second: older records carry no duration, and a one-second blip says nothing).
export function wordsPerMinute(history: readonly HistoryRecord[]): number | null {
  let words = 0;
  let seconds = 0;
  for (const r of history) {
    const spoken = r.durationSec;
    if (typeof spoken !== 'number' || !Number.isFinite(spoken) || spoken <= 1) continue;
    words += wordCount(r.rawText);
    seconds += spoken;
  }
  return seconds > 0 ? Math.round((words / seconds) * 60) : null;
}

// Tokens of each written text that the raw text did not have, repeats included.
export function wordsImproved(history: readonly HistoryRecord[]): number {
  let improved = 0;
  for (const r of history) {
    const said = new Set(tokens(r.rawText));
    for (const token of tokens(r.polishedText)) if (!said.has(token)) improved += 1;
  }
  return improved;
}

// For each record, how many of the vocabulary words appear in its written text.
export function vocabularyWordsUsed(history: readonly HistoryRecord[], vocabularyWords: readonly string[]): number {
  const words = [...new Set(vocabularyWords.map((w) => w.trim().toLowerCase()).filter((w) => w !== ''))];
  if (words.length === 0) return 0;
  let used = 0;
  for (const r of history) {
    const text = r.polishedText.toLowerCase();
    for (const word of words) if (text.includes(word)) used += 1;
  }
  return used;
}

// Mean words of the raw texts, to the nearest whole number; 0 without records.
export function averageDictation(history: readonly HistoryRecord[]): number {
  if (history.length === 0) return 0;
  return Math.round(history.reduce((sum, r) => sum + wordCount(r.rawText), 0) / history.length);
}

export function longestDictation(history: readonly HistoryRecord[]): number {
  return history.reduce((most, r) => Math.max(most, wordCount(r.rawText)), 0);
}

// Pages of about 500 words, to the nearest whole page.
export function pagesOfWriting(words: number): number {
  return Math.round(words / WORDS_PER_PAGE);
}

function runBack(days: ReadonlySet<number>, from: number): number {
  let n = 0;
  while (days.has(from - n)) n += 1;
  return n;
}

// Consecutive local days with a dated record, counted back from today, or from yesterday
// while today has none yet.
export function currentStreak(history: readonly HistoryRecord[], now: number): number {
  const days = new Set(recordsPerDay(history, now).keys());
  const today = dayIndex(now);
  return days.has(today) ? runBack(days, today) : runBack(days, today - 1);
}

// The longest run of consecutive dated days, and never less than the current streak.
export function longestStreak(history: readonly HistoryRecord[], now: number): number {
  const days = [...recordsPerDay(history, now).keys()].sort((a, b) => a - b);
  let longest = 0;
  let run = 0;
  days.forEach((day, i) => {
    run = i > 0 && day === days[i - 1] + 1 ? run + 1 : 1;
    longest = Math.max(longest, run);
  });
  return Math.max(longest, currentStreak(history, now));
}
