import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../data/records';
import { groupHistory, rowTimeText } from './historyGroups';
import { emptyHistoryText, searchHistory } from './historySearch';
import { detailsLine, homeTitle, latestSubline, reportAttachment, writtenText } from './latest';
import { formatTotal, totalWrittenWords } from './totals';

const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const NOW = local(2026, 3, 14, 10, 30);

function rec(id: string, patch: Partial<HistoryRecord> = {}): HistoryRecord {
  return { id, timestamp: '07:15', rawText: `raw ${id}`, polishedText: `Written ${id}`, style: 'professional', appName: 'Mail', latencyMs: 900, createdAt: '', ...patch };
}
const dated = (id: string, ms: number) => rec(id, { createdAt: new Date(ms).toISOString() });

describe('history grouped by local day', () => {
  const labelsAndIds = (records: HistoryRecord[], now = NOW) =>
    groupHistory(records, now, 'en-GB').map((g) => [g.label, g.rows.map((r) => r.record.id)]);

  it.each<[string, HistoryRecord[], Array<[string, string[]]>]>([
    [
      'today, yesterday, a long date, then undated records last',
      [
        dated('a', local(2026, 3, 14, 9, 5)),
        dated('b', local(2026, 3, 14, 0, 0)),
        dated('c', local(2026, 3, 13, 23, 59)),
        dated('d', local(2026, 3, 13, 0, 1)),
        dated('e', local(2026, 3, 2, 8)),
      ],
      [['Today', ['a', 'b']], ['Yesterday', ['c', 'd']], ['2 March 2026', ['e']]],
    ],
    [
      'records without createdAt whose id is a 13-digit time group by that time',
      [rec(String(local(2026, 3, 14, 8))), rec(`legacy-${local(2026, 3, 13, 20)}`), rec(String(local(2025, 12, 31, 18)))],
      [['Today', [String(local(2026, 3, 14, 8))]], ['Yesterday', [`legacy-${local(2026, 3, 13, 20)}`]], ['31 December 2025', [String(local(2025, 12, 31, 18))]]],
    ],
    [
      'an unparseable createdAt falls back to the id',
      [rec(String(local(2026, 3, 13, 9)), { createdAt: 'not a date' })],
      [['Yesterday', [String(local(2026, 3, 13, 9))]]],
    ],
    [
      'ids that hold no plausible time go under Earlier, even between dated records',
      [
        dated('x1', local(2026, 3, 14, 9)),
        rec('abc'),
        rec('1234567890123'), // 2009: before 2020
        rec(String(NOW + 3 * 86_400_000)), // more than a day ahead
        rec('12345'),
        dated('x2', local(2026, 3, 13, 9)),
      ],
      [['Today', ['x1']], ['Yesterday', ['x2']], ['Earlier', ['abc', '1234567890123', String(NOW + 3 * 86_400_000), '12345']]],
    ],
    [
      'a time up to one day after now is still a date (a clock set slightly back)',
      [rec(String(NOW + 3_600_000))],
      [['Today', [String(NOW + 3_600_000)]]],
    ],
    ['an empty history has no groups', [], []],
  ])('%s', (_what, records, expected) => {
    expect(labelsAndIds(records)).toEqual(expected);
  });

  it('yesterday is the previous calendar day just after midnight, whatever the day length', () => {
    const now = local(2026, 3, 30, 0, 30);
    expect(labelsAndIds([dated('y', local(2026, 3, 29, 0, 10)), dated('z', local(2026, 3, 28, 23, 50))], now)).toEqual([
      ['Yesterday', ['y']],
      ['28 March 2026', ['z']],
    ]);
  });

  it.each<[string, HistoryRecord, string, string]>([
    ['a dated record: locale hour and two-digit minute, lower case', dated('a', local(2026, 3, 14, 9, 5)), 'en-US', '9:05 am'],
    ['the same in a 24-hour locale', dated('a', local(2026, 3, 14, 21, 5)), 'en-GB', '21:05'],
    ['an undated record shows its stored timestamp', rec('abc', { timestamp: '07:15' }), 'en-US', '07:15'],
  ])('time text: %s', (_what, record, locale, text) => {
    const [row] = groupHistory([record], NOW, locale)[0].rows;
    expect(rowTimeText(row, locale)).toBe(text);
  });
});

describe('history search', () => {
  const records = [
    rec('1', { rawText: 'call mum tomorrow', polishedText: 'Call Mum tomorrow.' }),
    rec('2', { rawText: 'send the invoyce', polishedText: 'Send the INVOICE.' }),
    rec('3', { rawText: 'Ünïcode café', polishedText: 'Unicode café' }),
  ];
  it.each<[string, string[]]>([
    ['', ['1', '2', '3']],
    ['invoice', ['2']], // written text, other case
    ['invoyce', ['2']], // raw text only
    ['MUM', ['1']],
    ['CAFÉ', ['3']],
    ['ünï', ['3']],
    ['nothing like this', []],
  ])('%j keeps %j', (query, ids) => {
    expect(searchHistory(records, query).map((r) => r.id)).toEqual(ids);
  });

  it('says why the list is empty', () => {
    expect([emptyHistoryText(true), emptyHistoryText(false)]).toEqual(['No dictations match your search', 'Your dictations will appear here']);
  });
});

describe('totals', () => {
  it.each<[number, string]>([
    [0, '0'],
    [999, '999'],
    [9_999, '9,999'],
    [10_000, '10.0K'],
    [12_345, '12.3K'],
    [999_999, '1000.0K'],
    [1_000_000, '1.0M'],
    [1_250_000, '1.3M'],
    [12_340_000, '12.3M'],
  ])('%d words read %s', (n, text) => {
    expect(formatTotal(n, 'en-US')).toBe(text);
  });

  it('uses the locale digit grouping below 10,000', () => {
    expect(formatTotal(9_999, 'de-DE')).toBe('9.999');
  });

  it('counts runs of non-blank characters in the written texts', () => {
    expect(totalWrittenWords([rec('1', { polishedText: '  Hello,  world —\nagain ' }), rec('2', { polishedText: '' })])).toBe(4);
  });
});

describe('Home texts', () => {
  it.each<[boolean, string, string]>([
    [false, '', 'Welcome'],
    [true, '', 'Welcome back'],
    [true, ' Ann ', 'Welcome back, Ann'],
    [false, 'Ann', 'Welcome, Ann'],
  ])('title with history %s and first name %j', (has, name, title) => {
    expect(homeTitle(has, name)).toBe(title);
  });

  it.each<[string, { isRecording: boolean; recordingDuration: number; lastLatency: number }, string]>([
    ['recording', { isRecording: true, recordingDuration: 7, lastLatency: 1234 }, 'Listening… 7s'],
    ['after a dictation', { isRecording: false, recordingDuration: 0, lastLatency: 1250 }, 'Polished in 1.3 s'],
    ['exactly 100 ms', { isRecording: false, recordingDuration: 0, lastLatency: 100 }, 'Polished in 0.1 s'],
    ['below 100 ms', { isRecording: false, recordingDuration: 0, lastLatency: 99 }, 'Dictate here to try a style'],
  ])('sub-line %s', (_what, view, text) => {
    expect(latestSubline(view)).toBe(text);
  });

  it.each<[string, { isRecording: boolean; isProcessing: boolean; polishedTranscript: string }, string]>([
    ['processing', { isRecording: false, isProcessing: true, polishedTranscript: 'old' }, 'Polishing…'],
    ['recording while the last one polishes', { isRecording: true, isProcessing: true, polishedTranscript: 'old' }, 'old'],
    ['nothing yet', { isRecording: false, isProcessing: false, polishedTranscript: '' }, '—'],
  ])('written text %s', (_what, view, text) => {
    expect(writtenText(view)).toBe(text);
  });

  it.each<[Partial<HistoryRecord>, string]>([
    [{ appName: 'Slack', style: 'casual' }, 'Slack · casual'],
    [{ appName: '', style: 'concise' }, 'Unknown app · concise'],
    [{ appName: 'Notes', style: 'professional', folderRouted: 'Saved Messages' }, 'Notes · professional'],
    [{ appName: 'Notes', style: 'professional', folderRouted: 'Ideas' }, 'Notes · professional · saved to Ideas'],
  ])('details line of %j', (patch, text) => {
    expect(detailsLine(rec('1', patch))).toBe(text);
  });

  it('attaches the raw text, a blank line and the written text', () => {
    expect(reportAttachment(rec('1', { rawText: 'hi sam', polishedText: 'Hi Sam,' }))).toBe('hi sam\n\n→ Hi Sam,');
  });
});
