import { describe, expect, it } from 'vitest';
import { createStylesStore, MATCH_STYLE } from '../data/styles';
import { testEnv } from '../data/testEnv';
import { autoCardText, autoSelectValue, canSaveMode, EMPTY_MODE_FORM, modeButton } from './rewriteModes';
import { stylesPaused } from './writingStyle';

function setUp() {
  const env = testEnv();
  const styles = createStylesStore(env);
  const mine = styles.addTransform('LinkedIn post', 'Turn it into an upbeat LinkedIn post.', 'casual') as string;
  const mode = (id: string) => styles.transforms().find((m) => m.id === id) as ReturnType<typeof styles.transforms>[number];
  // A click on a mode's button, as the screen makes it.
  const click = (id: string) => {
    const b = modeButton(mode(id), styles.autoTransformId.get(), styles.aiPolishEnabled.get());
    if (!b.disabled) styles.autoTransformId.set(b.choose);
    return b;
  };
  return { styles, mine, mode, click };
}

describe('rewrite modes applied automatically', () => {
  it('applying a mode, then clicking it again, goes back to each app\'s style', () => {
    const { styles, click } = setUp();
    expect(click('prompt-engineer')).toMatchObject({ label: 'Apply automatically', disabled: false });
    expect(styles.autoTransformId.get()).toBe('prompt-engineer');
    expect(styles.polishPlan('Slack').instructions).toMatch(/^Rewrite the dictation as a clear/);
    expect(click('prompt-engineer')).toMatchObject({ label: 'Applied to every dictation', disabled: false });
    expect(styles.autoTransformId.get()).toBe(MATCH_STYLE);
    expect(styles.polishPlan('Slack').instructions).toBeNull();
  });

  it('applying another mode replaces the applied one; only one says it is applied', () => {
    const { styles, mine, mode, click } = setUp();
    click('casual');
    click(mine);
    expect(styles.autoTransformId.get()).toBe(mine);
    const labels = styles.transforms().map((m) => modeButton(mode(m.id), styles.autoTransformId.get(), true).label);
    expect(labels.filter((l) => l === 'Applied to every dictation')).toHaveLength(1);
  });

  it('deleting the applied mode of your own goes back to "match-style"', () => {
    const { styles, mine, click } = setUp();
    click(mine);
    styles.removeTransform(mine);
    expect(styles.autoTransformId.get()).toBe(MATCH_STYLE);
    expect(autoSelectValue(styles.autoTransformId.get(), styles.transforms())).toBe(MATCH_STYLE);
  });

  it('with the engine off nothing can be applied, but the applied mode can still be taken off', () => {
    const { styles, click } = setUp();
    click('concise');
    styles.aiPolishEnabled.set(false);
    expect(click('casual')).toMatchObject({ label: 'Apply automatically', disabled: true });
    expect(styles.autoTransformId.get()).toBe('concise');
    expect(click('concise')).toMatchObject({ label: 'Applied to every dictation', disabled: false });
    expect(styles.autoTransformId.get()).toBe(MATCH_STYLE);
  });

  it.each<[boolean, string]>([
    [true, 'Runs this on everything you dictate, automatically.'],
    [false, 'Kelvo Engine is off: dictations get a basic clean-up only.'],
  ])('engine on %s: %s', (on, text) => {
    expect(autoCardText(on)).toBe(text);
  });

  it.each<[string, string, boolean]>([
    [MATCH_STYLE, MATCH_STYLE, false],
    ['casual', 'casual', true],
    ['transform-gone', MATCH_STYLE, false],
  ])('stored choice %s shows as %s; the styles paused: %s', (stored, shown, paused) => {
    const { styles } = setUp();
    expect(autoSelectValue(stored, styles.transforms())).toBe(shown);
    expect(stylesPaused(stored, styles.transforms())).toBe(paused);
  });

  it.each<[string, string, boolean]>([
    ['', '', false],
    ['Post', '   ', false],
    ['  ', 'Make it short', false],
    ['Post', 'Make it short', true],
  ])('a new mode named %j with instructions %j can be saved: %s', (name, instructions, ok) => {
    expect(canSaveMode({ ...EMPTY_MODE_FORM, name, instructions })).toBe(ok);
  });
});
