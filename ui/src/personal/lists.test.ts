import { describe, expect, it } from 'vitest';
import type { SortOrder } from '../controls/sortOrder';
import { bannerWords, phrasesView, shortened, vocabularyRow, vocabularyView } from './lists';

describe('the vocabulary list', () => {
  const stored = ['Kelvo Flow', 'btw → by the way', 'Émile', 'zed', 'asap → as soon as possible', 'OKR', 'gRPC', 'Ana'];
  it.each<[string, SortOrder, string[]]>([
    ['', 'newest', ['Ana', 'gRPC', 'OKR', 'asap → as soon as possible', 'zed', 'Émile', 'btw → by the way', 'Kelvo Flow']],
    ['', 'az', ['Ana', 'asap → as soon as possible', 'btw → by the way', 'Émile', 'gRPC', 'Kelvo Flow', 'OKR', 'zed']],
    ['  WAY ', 'newest', ['btw → by the way']],
    ['e', 'az', ['asap → as soon as possible', 'btw → by the way', 'Émile', 'Kelvo Flow', 'zed']],
    ['nothing like it', 'az', []],
  ])('search %j, %s', (query, order, entries) => {
    expect(vocabularyView(stored, query, order).map((r) => r.entry)).toEqual(entries);
  });

  it('a row splits a replacement at its arrow; the banner shows the first five plain words as added', () => {
    expect(vocabularyRow('btw → by the way')).toEqual({ entry: 'btw → by the way', word: 'btw', replacement: 'by the way' });
    expect(vocabularyRow('Zoë')).toEqual({ entry: 'Zoë', word: 'Zoë', replacement: null });
    expect(bannerWords(stored)).toEqual(['Kelvo Flow', 'Émile', 'zed', 'OKR', 'gRPC']);
  });
});

describe('the quick phrases list', () => {
  const phrases = [
    { id: '1', trigger: 'sig', expansion: 'Best, Ann' },
    { id: '2', trigger: 'My email', expansion: 'ann@example.com' },
    { id: '3', trigger: 'addr', expansion: '1 Main St, Anytown' },
  ];
  it.each<[string, SortOrder, string[]]>([
    ['', 'newest', ['3', '2', '1']],
    ['', 'az', ['3', '2', '1']],
    ['ANN', 'az', ['2', '1']],
    ['sig', 'newest', ['1']],
    ['main st', 'az', ['3']],
  ])('search %j, %s', (query, order, ids) => {
    expect(phrasesView(phrases, query, order).map((p) => p.id)).toEqual(ids);
  });

  it.each<[string, string]>([
    ['short', 'short'],
    ['two\n  lines', 'two lines'],
    ['x'.repeat(80), 'x'.repeat(80)],
    ['x'.repeat(81), `${'x'.repeat(79)}…`],
    [`${'word '.repeat(17)}end`, `${'word '.repeat(16).trim()}…`],
    [`${'x'.repeat(78)} yz`, `${'x'.repeat(78)}…`],
  ])('a row shows %j as %j', (text, shown) => {
    expect(shortened(text)).toBe(shown);
  });
});
