import { describe, expect, it } from 'vitest';
import type { Draft } from '../data/records';
import { draftPreview, draftsView, draftTitle, relativeTime, wordCountText } from './drafts';

// Local times, so the day boundaries hold in any time zone.
const NOW = new Date(2026, 2, 14, 10, 30, 0).getTime();
const at = (...parts: [number, number, number, number, number, number?]) => new Date(...(parts as [number, number, number, number, number, number])).toISOString();
const time = (h: number, m: number) => new Date(2026, 2, 14, h, m).toLocaleTimeString('en-GB', { hour: 'numeric', minute: '2-digit' });

describe('relative time of a draft', () => {
  it.each<[string, string, string]>([
    ['this instant', at(2026, 2, 14, 10, 30, 0), 'Just now'],
    ['59 s ago', at(2026, 2, 14, 10, 29, 1), 'Just now'],
    ['a clock set back: in the future', at(2026, 2, 14, 10, 35, 0), 'Just now'],
    ['exactly a minute ago', at(2026, 2, 14, 10, 29, 0), '1 min ago'],
    ['59 min 59 s ago', at(2026, 2, 14, 9, 30, 1), '59 min ago'],
    ['exactly an hour ago', at(2026, 2, 14, 9, 30, 0), time(9, 30)],
    ['at midnight today', at(2026, 2, 14, 0, 0, 0), time(0, 0)],
    ['a second before midnight', at(2026, 2, 13, 23, 59, 59), 'Yesterday'],
    ['at the start of yesterday', at(2026, 2, 13, 0, 0, 0), 'Yesterday'],
    ['a second before yesterday', at(2026, 2, 12, 23, 59, 59), '12 Mar'],
    ['on the first day of the year', at(2026, 0, 1, 8, 0, 0), '1 Jan'],
    ['last year', at(2025, 11, 31, 8, 0, 0), '31 Dec 2025'],
    ['a stamp that does not parse', 'yesterday-ish', ''],
  ])('%s', (_what, iso, text) => {
    expect(relativeTime(iso, NOW, 'en-GB')).toBe(text);
  });

  it('yesterday is the calendar day before, also across midnight within the hour', () => {
    const justAfterMidnight = new Date(2026, 2, 14, 0, 10).getTime();
    expect(relativeTime(at(2026, 2, 13, 23, 55), justAfterMidnight, 'en-GB')).toBe('15 min ago');
    expect(relativeTime(at(2026, 2, 13, 22, 0), justAfterMidnight, 'en-GB')).toBe('Yesterday');
  });
});

describe('a draft row', () => {
  it.each<[string, string]>([
    ['', '0 words'],
    ['   \n\t ', '0 words'],
    ['one', '1 word'],
    ['  two\n\nwords  ', '2 words'],
    ["l'été — déjà vu", '4 words'],
  ])('%j counts as %s', (text, count) => {
    expect(wordCountText(text)).toBe(count);
  });

  it.each<[Pick<Draft, 'title' | 'text'>, string, string]>([
    [{ title: '', text: '' }, 'Untitled', 'Empty draft'],
    [{ title: '   ', text: ' \n \r\n  ' }, 'Untitled', 'Empty draft'],
    [{ title: ' Plan ', text: '\n\n  first line  \nsecond' }, 'Plan', 'first line'],
    [{ title: 'Old Mac', text: '\r\rline\rnext' }, 'Old Mac', 'line'],
  ])('%j', (draft, title, preview) => {
    expect([draftTitle(draft), draftPreview(draft)]).toEqual([title, preview]);
  });
});

describe('the drafts list', () => {
  const drafts: Draft[] = [
    { id: 'a', title: 'Groceries', text: 'milk', updatedAt: at(2026, 2, 10, 9, 0) },
    { id: 'b', title: '', text: 'Call ÉMILE about milk', updatedAt: at(2026, 2, 14, 9, 0) },
    { id: 'c', title: 'Broken', text: '', updatedAt: 'not a date' },
    { id: 'd', title: 'Trip', text: 'Lisbon', updatedAt: at(2026, 2, 12, 9, 0) },
  ];
  it.each<[string, string[]]>([
    ['', ['b', 'd', 'a', 'c']],
    ['  MILK ', ['b', 'a']],
    ['émile', ['b']],
    ['trip', ['d']],
    ['nothing', []],
  ])('search %j', (query, ids) => {
    expect(draftsView(drafts, query).map((d) => d.id)).toEqual(ids);
  });
});
