import { describe, expect, it } from 'vitest';
import { recordDate } from './dates';
import { folderIdFor } from './folders';

const NOW = Date.UTC(2026, 2, 14, 12);

describe('recordDate', () => {
  it.each([
    ['createdAt wins', { id: 'entry-1600000000000', createdAt: '2026-03-01T10:00:00Z' }, Date.UTC(2026, 2, 1, 10)],
    ['13 digits in the id', { id: 'saved-1767225600000', createdAt: 'garbage' }, 1767225600000],
    ['the first run of 13 digits', { id: 'entry-1767225600000-1767225600001' }, 1767225600000],
    ['before 2020', { id: 'entry-1500000000000' }, null],
    ['more than a day ahead', { id: `entry-${NOW + 86_400_001}` }, null],
    ['up to a day ahead', { id: `entry-${NOW + 86_400_000}` }, NOW + 86_400_000],
    ['no digits', { id: 'sync-abc' }, null],
  ])('%s', (_what, record, expected) => {
    expect(recordDate(record, NOW)).toBe(expected);
  });
});

describe('folderIdFor', () => {
  it.each([
    ['Clients / 2025: Q1', [], 'folder-clients-2025-q1'],
    // letters outside a-z become separators too
    ['Çay Evi', [], 'folder--ay-evi'],
    ['shopping', [{ id: 'folder-shopping' }], `folder-shopping-${NOW.toString(36)}`],
  ])('%s', (name, taken, expected) => {
    expect(folderIdFor(taken as never, name, NOW)).toBe(expected);
  });
});
