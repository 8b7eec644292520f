import { describe, expect, it } from 'vitest';
import { MACOS_FACTS } from '../platform/wording';
import { backText, resultNotice } from './notices';
import { polishRequest, recognitionPrompt, type PolishRequestInput } from './polishRequest';
import { pipelineResult, EMPTY_FIELD } from './types';

const BASE: PolishRequestInput = {
  transcript: 'see you',
  intent: 'dictation',
  style: 'casual',
  instructions: null,
  target: { app_name: 'Mail', bundle_id: 'com.apple.mail', before_text: 'from target' },
  appName: 'Mail',
  field: { ...EMPTY_FIELD, found: true, single_line: true, hint: 'Subject of the message, as long as it gets here', before_text: `${'x'.repeat(250)}end` },
  contextAwareness: true,
  vocabulary: ['Zed'],
  folderNames: Array.from({ length: 35 }, (_, i) => `F${i}`),
  wantsTags: false,
  nowText: 'Monday',
};

describe('the polish request', () => {
  it.each<[string, Partial<PolishRequestInput>, Record<string, unknown>]>([
    ['into a mail subject', {}, {
      appPackage: 'com.apple.mail', appLabel: 'Mail', appKind: 'email subject', fieldHint: 'Subject of the message, as long as it ge',
      beforeText: `${'x'.repeat(197)}end`,
    }],
    ['with only a name known', { target: null, appName: '\u200eSlack', field: { ...EMPTY_FIELD } }, {
      appPackage: '', appLabel: 'Slack', appKind: 'other', fieldHint: '', beforeText: '',
    }],
    ['with nothing known', { target: null, appName: '', field: { ...EMPTY_FIELD } }, {
      appPackage: 'com.tessaro.kelvoflow', appLabel: 'Kelvo Flow', appKind: 'notes',
    }],
    ['without context awareness', { contextAwareness: false }, {
      appPackage: '', appLabel: '', appKind: 'other', fieldHint: '', beforeText: '',
    }],
    ['for a folder note with tags', { intent: 'assistant', wantsTags: true, instructions: 'Be brief.' }, {
      mode: 'assistant', beforeText: '', tags: true, now: 'Monday', instructions: 'Be brief.',
    }],
  ])('%s', (_what, patch, expected) => {
    const args = polishRequest({ ...BASE, ...patch });
    expect(args).toMatchObject({ transcript: 'see you', style: 'casual', vocabulary: ['Zed'], ...expected });
    expect(args.folders).toHaveLength(30);
    if (!patch.wantsTags) expect(args).not.toHaveProperty('tags');
    if (!patch.instructions) expect(args).not.toHaveProperty('instructions');
  });

  it('builds the recognition prompt from folders, the command words and the vocabulary', () => {
    expect(recognitionPrompt(['Work', 'Ideas'], ['Zed'])).toBe('Work folder, Ideas folder, add to folder, create folder, Zed');
  });
});

describe('the notice of a result', () => {
  const facts = { storeHistory: false, seconds: 1.25, facts: MACOS_FACTS };
  const filed = { folder: 'Work', folderId: 'work', entryId: 'entry-1', preview: '  a\n\nlong   note '.repeat(10) };
  const offline = { aiFailed: true, reason: 'No internet connection' };
  it.each([
    ['inserted without history', pipelineResult('inserted'), { headline: 'Inserted', detail: 'In 1.3 s', tone: 'done' }],
    ['a draft', pipelineResult('draft'), { headline: 'Added to your draft', detail: 'In 1.3 s', tone: 'done' }],
    ['a filed note', pipelineResult('filed', filed), {
      headline: 'Work', detail: `Added · “${'a long note '.repeat(5)}”`, tone: 'done',
      filed: { folderId: 'work', folderName: 'Work', entryId: 'entry-1' },
    }],
    ['a filed note, offline', pipelineResult('filed', { ...filed, ...offline, back: backText('filed', false, 'Work') }), {
      headline: 'Offline · basic clean-up', detail: 'No internet connection · Added to Work', tone: 'warning',
      filed: { folderId: 'work', folderName: 'Work', entryId: 'entry-1' },
    }],
    ['a draft, signed out', pipelineResult('draft', { ...offline, accountProblem: true, reason: 'Sign in to use the Kelvo Engine', back: backText('draft', false) }), {
      headline: 'Basic clean-up', detail: 'Sign in to use the Kelvo Engine · Added to your draft', tone: 'warning',
    }],
    ['inserted, offline, without history', pipelineResult('inserted', { ...offline, back: backText('inserted', false) }), {
      headline: 'Offline · basic clean-up', detail: 'No internet connection · Inserted', tone: 'warning',
    }],
    ['nothing', pipelineResult('none'), null],
    ['copied, offline', pipelineResult('copied', offline), {
      headline: 'Copied · press ⌘V', detail: 'The text box had closed, so the text is on your clipboard', tone: 'warning',
    }],
  ])('%s', (_what, result, notice) => {
    expect(resultNotice(result, facts)).toEqual(notice);
  });
});
