import { describe, expect, it } from 'vitest';
import { MACOS_FACTS, platformFactsFrom, say, showsMacOnlySteps } from './wording';

describe('platform wording', () => {
  it.each([
    [{ os: 'linux', dictation_key: 'Right Ctrl' }, { os: 'linux', dictationKey: 'Right Ctrl' }],
    [{ os: 'macos', dictation_key: 'fn' }, { os: 'macos', dictationKey: 'fn' }],
    [{ os: 'linux', dictation_key: '' }, { os: 'linux', dictationKey: 'Right Ctrl' }],
    [{ os: 'windows', dictation_key: 'x' }, MACOS_FACTS],
    [null, MACOS_FACTS],
    ['linux', MACOS_FACTS],
  ])('reads %j', (answer, facts) => {
    expect(platformFactsFrom(answer)).toEqual(facts);
  });

  it('keeps the macOS sentence exactly and names the real key on Linux', () => {
    expect(say('emptyFolderDocument', MACOS_FACTS, 'Work')).toBe(
      '_No notes in this folder yet. Hold **Fn** and say: "Please add this into Work folder..."_',
    );
    expect(say('emptyFolderDocument', { os: 'linux', dictationKey: 'Right *Ctrl*' }, 'Work')).toBe(
      '_No notes in this folder yet. Hold **Right Ctrl** and say: "Please add this into Work folder..."_',
    );
    expect(showsMacOnlySteps(MACOS_FACTS)).toBe(true);
    expect(showsMacOnlySteps({ os: 'linux', dictationKey: 'F9' })).toBe(false);
  });
});
