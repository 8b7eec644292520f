import { describe, expect, it } from 'vitest';
import {
  averageDictation,
  currentStreak,
  longestDictation,
  longestStreak,
  totalWords,
  vocabularyWordsUsed,
  wordsImproved,
  wordsPerMinute,
} from './figures';
import { on, rec, recordsAt } from './testRecords';
import { tokens, wordCount } from './words';

describe('words and tokens', () => {
  it.each([
    ['', 0],
    ['   ', 0],
    ['  one two\nthree\tfour ', 4],
    ["don't stop — now", 4],
    ['東京 に 行く', 3],
  ])('%j has %i words', (text, n) => expect(wordCount(text)).toBe(n));

  it.each([
    ['Café CAFÉ', ['café', 'café']],
    ['cafe\u0301 (decomposed)', ['café', 'decomposed']],
    ['Don’t do that', ["don't", 'do', 'that']],
    ['well-known, 2,026 items', ['well', 'known', '2', '026', 'items']],
    ['Привет, мир! 東京', ['привет', 'мир', '東京']],
    ['... — !!', []],
  ])('%j tokenises as %j', (text, expected) => expect(tokens(text)).toEqual(expected));
});

describe('words per minute', () => {
  it.each([
    ['no records', [], null],
    ['no durations (older records)', [rec({ rawText: 'a b c' })], null],
    ['a record of exactly one second', [rec({ rawText: 'a b c', durationSec: 1 })], null],
    ['two seconds', [rec({ rawText: 'a b c d', durationSec: 2 })], 120],
    ['one-second records are left out of both sums', [rec({ rawText: 'a '.repeat(10), durationSec: 30 }), rec({ rawText: 'a '.repeat(50), durationSec: 1 })], 20],
    ['raw words, not written ones', [rec({ rawText: 'a b', polishedText: 'a b c d e f', durationSec: 6 })], 20],
    ['rounded to the nearest whole', [rec({ rawText: 'a b c d e f g', durationSec: 4 })], 105],
    ['summed before dividing', [rec({ rawText: 'a', durationSec: 2 }), rec({ rawText: 'a b c d e f g h i j k', durationSec: 10 })], 60],
    ['a qualifying record with no words', [rec({ rawText: '', durationSec: 5 })], 0],
  ])('%s', (_what, history, wpm) => expect(wordsPerMinute(history)).toBe(wpm));
});

describe('words improved', () => {
  it.each([
    ['an unchanged text', 'hello world', 'Hello, world.', 0],
    ['an added apostrophe makes a new word', 'i dont know', "I don't know.", 1],
    ['a curled apostrophe changes nothing', "don't", 'Don’t', 0],
    ['an added accent makes a new word', 'cafe au lait', 'Café au lait', 1],
    ['case of accented letters is ignored', 'ÉCOLE', 'école', 0],
    ['repeats count every time', 'hello', 'Hello, hello world world', 2],
    ['tokens of other scripts', 'привет', 'Привет, мир', 1],
    ['an empty written text', 'something said', '', 0],
  ])('%s', (_what, rawText, polishedText, n) => expect(wordsImproved([rec({ rawText, polishedText })])).toBe(n));

  it('sums over the records', () => {
    expect(wordsImproved([rec({ rawText: 'a', polishedText: 'b' }), rec({ rawText: 'c', polishedText: 'd e' })])).toBe(3);
  });
});

describe('vocabulary words used', () => {
  const vocabulary = ['Kelvo Flow', 'Zed', 'zed', '  ', 'Ångström'];
  it.each([
    ['two words in one text', 'We use kelvo flow at zed.', 2],
    ['anywhere, inside a longer word too', 'Zedonk', 1],
    ['a word twice counts once per record', 'zed zed zed', 1],
    ['case of accented letters', 'ÅNGSTRÖM units', 1],
    ['a blank entry matches nothing', 'plain text', 0],
    ['an empty text', '', 0],
  ])('%s', (_what, polishedText, n) => expect(vocabularyWordsUsed([rec({ polishedText })], vocabulary)).toBe(n));

  it('sums over the records, and the raw text does not count', () => {
    const history = [rec({ polishedText: 'zed' }), rec({ rawText: 'zed', polishedText: 'other' }), rec({ polishedText: 'Kelvo Flow and Zed' })];
    expect(vocabularyWordsUsed(history, vocabulary)).toBe(3);
    expect(vocabularyWordsUsed(history, [])).toBe(0);
  });
});

describe('totals and dictation lengths', () => {
  it.each([
    ['no records', [], 0, 0, 0],
    ['one record', [rec({ rawText: 'one two three', polishedText: 'One, two, three, four.' })], 4, 3, 3],
    ['the mean rounds half up', [rec({ rawText: 'a b c' }), rec({ rawText: 'a b c d' })], 0, 4, 4],
    ['the mean rounds down', [rec({ rawText: 'a' }), rec({ rawText: 'a' }), rec({ rawText: 'a b' })], 0, 1, 2],
  ])('%s', (_what, history, total, average, longest) => {
    expect(totalWords(history)).toBe(total);
    expect(averageDictation(history)).toBe(average);
    expect(longestDictation(history)).toBe(longest);
  });
});

describe('streaks over local days', () => {
  // Monday 2 March 2026, mid-morning: yesterday was 1 March, the day before 28 February.
  const now = on(2026, 3, 2, 10);
  const undated = (id: string) => rec({ id, createdAt: '' });
  it.each([
    ['no records', [], 0, 0],
    ['today only', recordsAt(on(2026, 3, 2, 8)), 1, 1],
    ['today empty: counts from yesterday, across the month end', recordsAt(on(2026, 3, 1), on(2026, 2, 28), on(2026, 2, 27)), 3, 3],
    ['today and the days before, across the month end', recordsAt(on(2026, 3, 2, 0), on(2026, 3, 1, 23), on(2026, 2, 28)), 3, 3],
    ['neither today nor yesterday', recordsAt(on(2026, 2, 28)), 0, 1],
    ['a gap breaks the run', recordsAt(on(2026, 3, 2), on(2026, 2, 28), on(2026, 2, 27)), 1, 2],
    ['a longer run earlier, across the year end', recordsAt(on(2026, 3, 2), on(2026, 1, 1), on(2025, 12, 31), on(2025, 12, 30)), 1, 3],
    ['several records on a day count once', recordsAt(on(2026, 3, 1, 9), on(2026, 3, 1, 18), on(2026, 3, 1, 20)), 1, 1],
    ['records without dates are left out', [undated('abc'), undated('')], 0, 0],
    ['13-digit ids date records without createdAt', [undated(String(on(2026, 3, 1))), undated(`saved-${on(2026, 2, 28)}`)], 2, 2],
    ['ids before 2020 are no date', [undated(String(on(2019, 12, 31))), undated(String(on(2026, 3, 2)))], 1, 1],
    ['a createdAt that does not parse falls back to the id', [rec({ id: String(on(2026, 3, 2)), createdAt: 'yesterday' })], 1, 1],
  ])('%s', (_what, history, current, longest) => {
    expect(currentStreak(history, now)).toBe(current);
    expect(longestStreak(history, now)).toBe(longest);
  });
});
