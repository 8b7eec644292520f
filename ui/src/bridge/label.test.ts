import { describe, expect, it } from 'vitest';
import { detectTransportKind, type WebkitHost } from './detect';
import { labelFromSearch } from './label';

describe('labelFromSearch', () => {
  it.each([
    ['?window=pill', 'pill'],
    ['?x=1&window=pill', 'pill'],
    ['?window=pill&x=1', 'pill'],
    ['', 'main'],
    ['?window=main', 'main'],
    ['?window=', 'main'],
    ['?window=PILL', 'main'],
    ['?window=pills', 'main'],
    ['?window=%20pill', 'main'],
    ['?other=pill', 'main'],
  ])('%j is %s', (search, label) => {
    expect(labelFromSearch(search)).toBe(label);
  });
});

describe('detectTransportKind', () => {
  const postMessage = () => {};
  it.each<[string, WebkitHost, string]>([
    ['the kelvo handler', { webkit: { messageHandlers: { kelvo: { postMessage } } } }, 'desktop'],
    ['no webkit object', {}, 'browser'],
    ['webkit without handlers', { webkit: {} }, 'browser'],
    ['another handler only', { webkit: { messageHandlers: { other: { postMessage } } as never } }, 'browser'],
    ['a kelvo entry that cannot post', { webkit: { messageHandlers: { kelvo: {} as never } } }, 'browser'],
  ])('%s means %s', (_, host, kind) => {
    expect(detectTransportKind(host)).toBe(kind);
  });
});
