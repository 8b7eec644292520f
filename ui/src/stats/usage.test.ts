import { describe, expect, it } from 'vitest';
import { rec } from './testRecords';
import { appsUsed, categoryUsage, topApps } from './usage';

const apps = (...names: string[]) => names.map((appName) => rec({ appName }));

describe('usage per app category', () => {
  it('counts every category, in order, with whole-percent shares', () => {
    const usage = categoryUsage(apps('Claude', '\u200eWhatsApp\u200f', 'Slack', 'Slack', 'Mail', 'Notes', '', 'Figma'));
    expect(usage.map((u) => [u.category, u.label, u.count, u.share])).toEqual([
      ['ai', 'AI prompts', 1, 13],
      ['personal', 'Personal messages', 1, 13],
      ['work', 'Work messages', 2, 25],
      ['email', 'Emails', 1, 13],
      ['documents', 'Documents & notes', 1, 13],
      ['other', 'Other apps', 2, 25],
    ]);
  });

  it.each([
    ['thirds', apps('Slack', 'Mail', 'Figma'), [0, 0, 33, 33, 0, 33]],
    ['two of three', apps('Slack', 'Slack', 'Figma'), [0, 0, 67, 0, 0, 33]],
    ['one of seven', apps('Claude', ...Array(6).fill('Slack')), [14, 0, 86, 0, 0, 0]],
    ['no records', [], [0, 0, 0, 0, 0, 0]],
  ])('shares round: %s', (_what, history, shares) => expect(categoryUsage(history).map((u) => u.share)).toEqual(shares));
});

describe('apps used', () => {
  it.each([
    ['none', [], 0],
    ['marks and blanks around a name do not make another app', apps('Slack', ' Slack ', '\u200fSlack\u202c', 'Mail'), 2],
    ['records without a name are no app', apps('', '  ', 'Mail'), 1],
  ])('%s', (_what, history, n) => expect(appsUsed(history)).toBe(n));
});

describe('the apps dictated into most', () => {
  it.each([
    ['no records', [], []],
    ['most first; a tie keeps the more recent first', apps('Mail', 'Slack', 'Slack', 'Notes', 'Mail', 'Notes', 'Notes'), [['Notes', 3], ['Mail', 2], ['Slack', 2]]],
    ['bidirectional marks removed and names merged', apps('\u202bWhatsApp\u202c', 'WhatsApp', '\u200e'), [['WhatsApp', 2], ['Unknown', 1]]],
    ['empty names are Unknown', apps('', ' ', 'Mail'), [['Unknown', 2], ['Mail', 1]]],
    ['six at most; ties at the cut go to the more recent', apps('A', 'B', 'C', 'D', 'E', 'F', 'G', 'G'), [['G', 2], ['A', 1], ['B', 1], ['C', 1], ['D', 1], ['E', 1]]],
  ])('%s', (_what, history, expected) => expect(topApps(history).map((a) => [a.name, a.count])).toEqual(expected));
});
