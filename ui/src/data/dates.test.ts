import { describe, expect, it } from 'vitest';
import { rangeText } from '../magic/folderNotes';
import { relativeTime as magicRelativeTime } from '../magic/history';
import { noteTime } from '../magic/select';
import type { NoteView } from '../folders/noteViews';
import { dayLabel as folderDayLabel, monthAndYear, shortDate, shortWeekday } from '../folders/days';
import { listTime } from '../folders/lists';
import { dayLabel as homeDayLabel, rowTimeText } from '../home/historyGroups';
import { relativeTime as draftTime } from '../personal/drafts';
import { dayTitle, monthText } from '../stats/texts';
import { clockText, currentTimeText, recordDate } from './dates';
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

// Every fixed-form date text, exactly, under whatever ICU this runtime has: a pattern taken whole
// from Intl would change here with the ICU version (en-GB "Fri 13 Mar" vs "Fri, 13 Mar").
describe('date texts', () => {
  const at = (y: number, m: number, d: number, h = 9, min = 5) => new Date(y, m - 1, d, h, min).getTime();
  const FRI = at(2026, 3, 13);
  const NOW = at(2026, 3, 20, 12, 0);
  const view = (ms: number | null) => ({ at: ms, entry: { timestamp: '08:00' } }) as unknown as NoteView;

  it.each<[string, () => string, string]>([
    ['AI Magic note time', () => noteTime(view(FRI)), 'Fri 13 Mar 09:05'],
    ['AI Magic note time, September', () => noteTime(view(at(2026, 9, 4, 17, 30))), 'Fri 4 Sept 17:30'],
    ['AI Magic note time, undated', () => noteTime(view(null)), '08:00'],
    ['folder question range, one day', () => rangeText('2026-03-13', '2026-03-13'), 'Fri 13 Mar'],
    ['folder question range', () => rangeText('2026-03-09', '2026-03-15'), 'Mon 9 Mar – Sun 15 Mar'],
    ['AI Magic history, past a week', () => magicRelativeTime(FRI, at(2026, 4, 1)), '13 Mar'],
    ['folder list time, en-GB', () => listTime(FRI, '', NOW, 'en-GB'), '13 Mar, 09:05'],
    ['folder list time, en-US', () => listTime(FRI, '', NOW, 'en-US'), 'Mar 13, 09:05'],
    ['folder day label', () => folderDayLabel('2026-03-13', '2026-03-20', 'en-GB'), 'Friday 13 March'],
    ['folder day label, another year', () => folderDayLabel('2025-03-13', '2026-03-20', 'en-GB'), 'Thursday 13 March 2025'],
    ['folder short date', () => shortDate('2026-03-13', '2026-03-20', 'en-GB'), 'Fri 13 Mar'],
    ['folder short date, another year', () => shortDate('2025-03-13', '2026-03-20', 'en-GB'), '13 Mar 2025'],
    ['day strip weekday', () => shortWeekday('2026-03-13', 'en-GB'), 'Fri'],
    ['day strip month', () => monthAndYear('2026-03-13', 'en-GB'), 'March 2026'],
    ['Home day', () => homeDayLabel(FRI, NOW, 'en-GB'), '13 March 2026'],
    ['Home row time, en-GB', () => rowTimeText({ record: {} as never, at: at(2026, 3, 13, 21, 5) }, 'en-GB'), '21:05'],
    ['Home row time, en-US', () => rowTimeText({ record: {} as never, at: at(2026, 3, 13, 21, 5) }, 'en-US'), '9:05 pm'],
    ['sync clock, en-US', () => clockText(at(2026, 3, 13, 9, 5), { locale: 'en-US' }), '9:05 AM'],
    ['draft, this year', () => draftTime(new Date(FRI).toISOString(), NOW, 'en-GB'), '13 Mar'],
    ['draft, another year', () => draftTime(new Date(at(2025, 3, 13)).toISOString(), NOW, 'en-GB'), '13 Mar 2025'],
    ['Stats month', () => monthText(FRI, 'en-GB'), 'Mar'],
    ['Stats day', () => dayTitle(FRI, 3, 'en-GB'), 'Fri 13 Mar 2026: 3 dictations'],
  ])('%s', (_what, text, expected) => {
    expect(text()).toBe(expected);
  });

  it('the "now" sent to the engine', () => {
    expect(currentTimeText(FRI)).toMatch(/^Friday 13 March 2026, 09:05 \([^()]+\)$/);
  });
});
