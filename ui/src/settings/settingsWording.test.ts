import { describe, expect, it } from 'vitest';
import { testEnv } from '../data/testEnv';
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { createMainState } from '../state/mainState';
import { permissionRows, startWarning } from './permissions';
import { deleteHistoryQuestion, settingsWording } from './settingsWording';
import { switchStore, type SwitchId } from './switches';

const LINUX: PlatformFacts = { os: 'linux', dictationKey: 'Right Ctrl' };

describe('the history deletion question', () => {
  it.each<[number, PlatformFacts, string]>([
    [1, MACOS_FACTS, "Delete 1 dictation from this Mac? This can't be undone."],
    [2, MACOS_FACTS, "Delete 2 dictations from this Mac? This can't be undone."],
    [1000, MACOS_FACTS, "Delete 1000 dictations from this Mac? This can't be undone."],
    [1, LINUX, "Delete 1 dictation from this computer? This can't be undone."],
    [7, LINUX, "Delete 7 dictations from this computer? This can't be undone."],
  ])('%i on %o', (count, facts, text) => {
    expect(deleteHistoryQuestion(count, facts)).toBe(text);
  });
});

describe('the Linux wording', () => {
  // Every text a Linux user reads in these sections, flattened.
  function linuxTexts(): string[] {
    const w = settingsWording(LINUX);
    const texts: string[] = [];
    const walk = (v: unknown): void => {
      if (typeof v === 'string') texts.push(v);
      else if (Array.isArray(v)) v.forEach(walk);
      // `value` is what is stored ("Fn"), not a text anyone reads.
      else if (v && typeof v === 'object') Object.entries(v).forEach(([k, x]) => k !== 'value' && walk(x));
    };
    walk(w);
    walk(permissionRows(null, LINUX));
    walk(startWarning({ accessibility: false, input_monitoring: false, microphone: 'denied', speech: 'denied', dictation_on_fn: true }, LINUX));
    return texts;
  }

  it.each([/\bfn\b/i, /\bMac\b/, /macOS/, /Finder/, /Dock/, /⌥|⌃|⌘/, /Apple/, /Privacy & Security/])('never says %s', (pattern) => {
    expect(linuxTexts().filter((t) => pattern.test(t))).toEqual([]);
  });

  it('names the key the user holds', () => {
    const w = settingsWording(LINUX);
    expect(w.shortcuts.map((s) => s.keys.join(' + '))).toEqual(['Hold Right Ctrl', 'Tap Right Ctrl', 'Hold Right Ctrl + the other Ctrl', 'Alt + Space', 'Esc']);
    expect(w.fnKeyFix).toBe(false);
    expect(settingsWording(MACOS_FACTS).fnKeyFix).toBe(true);
  });
});

describe('what the settings store', () => {
  it.each<[SwitchId, string, boolean]>([
    ['launchAtLogin', 'kelvo_launch_at_login', false],
    ['showIdleBar', 'kelvo_show_idle_bar', false],
    ['sounds', 'kelvo_sounds', true],
    ['aiPolish', 'kelvo_ai_polish', true],
    ['storeHistory', 'kelvo_store_history', true],
    ['contextAwareness', 'kelvo_context_awareness', true],
  ])('%s under %s, %s until changed', (id, key, initial) => {
    const env = testEnv({ spaceId: 'acct:u1' });
    const store = switchStore(createMainState(env), id);
    expect(store.get()).toBe(initial);
    store.set(!initial);
    // Global keys: the same under every account.
    expect(env.storage.json(key)).toBe(!initial);
    expect(switchStore(createMainState({ ...env, spaceId: '' }), id).get()).toBe(!initial);
  });

  it('keeps the window key as plain text and the bar folders clamped', () => {
    const env = testEnv();
    const st = createMainState(env);
    st.settings.hotkey.set('Control');
    st.settings.barFolders.set(6);
    expect([env.storage.getItem('wf_hotkey'), env.storage.json('kelvo_bar_folders')]).toEqual(['Control', 6]);
  });
});
