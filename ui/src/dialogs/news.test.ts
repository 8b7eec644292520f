import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/fakes';
import { acknowledgeNews, compareVersions, newsHeadline, newsItems, newsToShow, whatsNewAtStart } from './news';

describe('version comparison', () => {
  it.each([
    ['1.3.7', '1.3.7', 0],
    ['1.3.10', '1.3.9', 1],
    ['1.3', '1.3.0', 0],
    ['1.2.0', '1.10.0', -1],
    ['2.0.0-beta', '2.0.0', 0],
    ['1.3.5-2', '1.3.5-1', 1],
    ['1.x.5', '1.0.5', 0],
    ['', '0.0.0', 0],
    ['0.1.0', '1.0.0', -1],
  ])('%s against %s gives %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(-expected || 0);
  });
});

describe('the news chosen', () => {
  const versions = (seen: string | null, current?: string) => newsToShow(seen, current).map((e) => e.version);

  it.each([
    ['after an update from 1.2.0', '1.2.0', undefined, ['1.3.5', '1.3.1', '1.3.0']],
    ['after an update from a version without the marker', '0.1.0', undefined, ['1.3.5', '1.3.1', '1.3.0', '1.2.0', '1.0.0']],
    ['when this version was seen', '1.3.7', undefined, []],
    ['when a later version was seen', '2.0.0', undefined, []],
    ['without a seen version', null, undefined, []],
    ['never news of a version newer than this one', '1.2.0', '1.3.1', ['1.3.1', '1.3.0']],
  ])('%s', (_name, seen, current, expected) => {
    expect(versions(seen, current)).toEqual(expected);
  });

  it('1.2.0 to 1.3.7 shows the 1.3.5 items first and stops at six', () => {
    const items = newsItems(newsToShow('1.2.0', '1.3.7'));
    expect(items).toHaveLength(6);
    expect(items[0].title).toBe('Speak into a folder');
    expect(items[5].title).toBe('Pin a note');
  });

  it('1.3.1 to 1.3.7 shows all of 1.3.5 and nothing older', () => {
    expect(newsItems(newsToShow('1.3.1')).map((i) => i.title)).toEqual([
      'Speak into a folder', 'One tap, anywhere', 'Ask your folder', 'Day by day', 'Search a folder', 'Pin a note',
    ]);
  });

  it.each([
    ['1.3.5', 'NEW IN 1.3.5'],
    ['1.3.0', 'NEW IN 1.3'],
    ['1.0.0', 'NEW IN 1.0'],
    ['2.0', 'NEW IN 2.0'],
    ['1.3.10', 'NEW IN 1.3.10'],
  ])('the headline of %s reads "%s"', (version, headline) => {
    expect(newsHeadline([{ version, items: [] }])).toBe(headline);
  });
});

describe('start and Got it', () => {
  it('with news: logs the versions and leaves the marker', () => {
    const storage = new MemoryStorage({ kelvo_whats_new_seen: '1.2.0' });
    const log: string[] = [];
    expect(whatsNewAtStart(storage, (l) => log.push(l))).toHaveLength(3);
    expect(log).toEqual(["what's new: 1.3.5, 1.3.1, 1.3.0 to show (last seen 1.2.0)"]);
    expect(storage.getItem('kelvo_whats_new_seen')).toBe('1.2.0');
  });

  it.each([
    ['an older version without news moves up to this one', '1.3.6', '1.3.7'],
    ['this version stays', '1.3.7', '1.3.7'],
    ['a newer version stays', '1.4.0', '1.4.0'],
  ])('without news: %s, quietly', (_name, seen, stored) => {
    const storage = new MemoryStorage({ kelvo_whats_new_seen: seen });
    const log: string[] = [];
    expect(whatsNewAtStart(storage, (l) => log.push(l))).toEqual([]);
    expect(storage.getItem('kelvo_whats_new_seen')).toBe(stored);
    expect(log).toEqual([]);
  });

  it('an absent marker shows nothing and is not written here', () => {
    const storage = new MemoryStorage();
    expect(whatsNewAtStart(storage, () => undefined)).toEqual([]);
    expect(storage.getItem('kelvo_whats_new_seen')).toBeNull();
  });

  it('Got it stores this version and logs it; a refused write is logged too', () => {
    const storage = new MemoryStorage({ kelvo_whats_new_seen: '1.2.0' });
    const log: string[] = [];
    acknowledgeNews(storage, (l) => log.push(l));
    expect(storage.getItem('kelvo_whats_new_seen')).toBe('1.3.7');
    expect(log).toEqual(["what's new: Got it (1.3.7)"]);

    storage.quotaChars = 0;
    acknowledgeNews(storage, (l) => log.push(l), '1.4.0');
    expect(log.slice(1)).toEqual(["what's new: seen version not saved: QuotaExceededError", "what's new: Got it (1.4.0)"]);
  });
});
