// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { PermissionReport } from '../bridge/commands';
import { mount, settled, type Mounted } from '../dialogs/testMount';
import { helpQuestions } from '../platform/helpWording';
import { MACOS_FACTS } from '../platform/wording';
import { Help } from './Help';

const LINUX = { os: 'linux' as const, dictationKey: 'Right Ctrl' };
const PERMISSIONS: PermissionReport = {
  accessibility: true, input_monitoring: true, microphone: 'not_asked', speech: 'allowed', dictation_on_fn: false,
};

let t: Mounted | null = null;
afterEach(() => {
  t?.unmount();
  t = null;
});

async function help(facts = MACOS_FACTS, microphone: PermissionReport['microphone'] = 'not_asked') {
  const m = await mount(Help, {
    facts,
    answers: (b) => {
      let mic = microphone;
      b.answer('permission_status', () => ({ ...PERMISSIONS, microphone: mic }))
        .answer('request_microphone', () => {
          mic = 'allowed';
          return null;
        })
        .answer('open_privacy_settings', () => null);
    },
  });
  await settled();
  return m;
}

const question = (m: Mounted, text: string) => m.byText(text, 'button span')?.closest('button') ?? null;
const openAnswers = (m: Mounted) => Array.from(m.host.querySelectorAll('[aria-expanded=true]')).map((b) => b.querySelector('span')?.textContent);

describe('Help', () => {
  it('opens one question at a time', async () => {
    t = await help();
    expect(openAnswers(t)).toEqual([]);
    t.click(question(t, 'How do I turn on the Voice Bar?'));
    expect(openAnswers(t)).toEqual(['How do I turn on the Voice Bar?']);
    expect(t.host.querySelector('.help__answer strong')?.textContent).toBe('fn');
    t.click(question(t, 'How do I delete my data?'));
    expect(openAnswers(t)).toEqual(['How do I delete my data?']);
    expect(t.byText('~/Documents/Kelvo-Flow-Folders', 'strong')).not.toBeNull();
    t.click(question(t, 'How do I delete my data?'));
    expect(openAnswers(t)).toEqual([]);
  });

  it.each([
    ['How do I turn on the Voice Bar?', 'Open Settings', { page: 'settings', section: 'system' }],
    ['How do I delete my data?', 'Open Data and Privacy', { page: 'settings', section: 'privacy' }],
  ])('%s: "%s" opens Settings there', async (q, action, expected) => {
    t = await help();
    t.click(question(t, q));
    t.click(t.byText(action));
    const st = t.app.current();
    expect({ page: st.page.get(), section: st.settingsSection.get() }).toEqual(expected);
  });

  it.each([
    ['Why does Kelvo Flow need Accessibility?', 'Accessibility settings', 'Accessibility'],
    ["The Voice Bar isn't showing", 'Input Monitoring settings', 'ListenEvent'],
  ])('%s: "%s" opens the %s pane', async (q, action, pane) => {
    t = await help();
    t.click(question(t, q));
    t.click(t.byText(action));
    await settled();
    expect(t.bridge.callsOf('open_privacy_settings')).toEqual([{ pane }]);
  });

  it('the microphone button asks first, and opens the pane once the system has asked', async () => {
    t = await help();
    t.click(question(t, "Kelvo Flow can't hear me"));
    t.click(t.byText('Microphone settings'));
    await settled();
    expect(t.bridge.callsOf('request_microphone')).toHaveLength(1);
    expect(t.bridge.callsOf('open_privacy_settings')).toEqual([]);
    expect(t.app.current().core.get().permissions?.microphone).toBe('allowed');
    t.click(t.byText('Microphone settings'));
    await settled();
    expect(t.bridge.callsOf('request_microphone')).toHaveLength(1);
    expect(t.bridge.callsOf('open_privacy_settings')).toEqual([{ pane: 'Microphone' }]);
  });

  it('lists the apps where pastes found no text box, until cleared', async () => {
    t = await help();
    act(() => {
      t!.app.current().missedApps.noteMissed('Figma');
      t!.app.current().missedApps.noteMissed('Terminal');
    });
    t.click(question(t, "The Voice Bar isn't showing"));
    expect(t.byText("Lately it couldn't reach the text box in:")).not.toBeNull();
    expect(Array.from(t.host.querySelectorAll('.help__missed li')).map((e) => e.textContent)).toEqual(['Terminal', 'Figma']);
    t.click(t.byText('Clear this list'));
    expect(t.host.querySelector('.help__missed')).toBeNull();
  });

  it('legal links and Write to us', async () => {
    t = await help();
    t.click(t.byText('Privacy policy'));
    expect(t.app.current().legalPage.get()).toBe('privacy');
    t.click(t.byText('Terms of use'));
    expect(t.app.current().legalPage.get()).toBe('terms');
    t.click(t.byText('Write to us'));
    expect(t.app.current().feedback.get()).toEqual({ kind: 'idea', attachment: null });
  });

  it('on Linux: the real key, Ctrl+V, no macOS panes', async () => {
    t = await help(LINUX);
    for (const q of ['How do I turn on the Voice Bar?', 'How does Kelvo Flow type into other apps?', "The Voice Bar isn't showing"]) {
      t.click(question(t, q));
      expect(t.host.querySelector('.help__answer .help__action')?.textContent ?? null).toBe(q.startsWith('How do I turn') ? 'Open Settings' : null);
    }
    t.click(question(t, "Kelvo Flow can't hear me"));
    expect(t.byText('Microphone settings')).not.toBeNull();
  });
});

describe('the two wordings', () => {
  const text = (facts: typeof MACOS_FACTS) =>
    helpQuestions(facts, { foldersLocation: '~/Documents/Kelvo-Flow-Folders' })
      .map((q) => [q.question, ...q.answer.map((p) => p.map((s) => (typeof s === 'string' ? s : s.bold)).join(''))].join(' '))
      .join('\n');

  it('Linux names none of the Mac, its keys or its settings, and names the real key', () => {
    const linux = text({ os: 'linux', dictationKey: 'F9' });
    expect(linux).not.toMatch(/⌘|macOS|\bMac\b|System Settings|Dock|Finder|\bfn\b|Input Monitoring|emoji/);
    expect(linux).toContain('Hold F9 in any app and talk');
    expect(linux).toContain('Ctrl+V');
  });

  it('macOS keeps the answers as written', () => {
    const mac = helpQuestions(MACOS_FACTS, { foldersLocation: '~/Documents/Kelvo-Flow-Folders' });
    expect(mac.map((q) => q.question)).toEqual([
      'How do I turn on the Voice Bar?', 'Why does Kelvo Flow need Accessibility?', "The Voice Bar isn't showing",
      "Kelvo Flow can't hear me", "My words didn't go into the box", 'How do I delete my data?',
    ]);
    expect(mac[2].answer[2]).toEqual([
      "Missing in one app? That app may keep the keyboard to itself, as password boxes, password managers and Terminal's Secure Keyboard Entry do. Leave that box, or turn Secure Keyboard Entry off, and try again. Where there's no text box, Kelvo Flow copies your words instead: click in a box and press ",
      { bold: '⌘V' }, '.',
    ]);
    expect(mac.map((q) => q.action?.label ?? null)).toEqual([
      'Open Settings', 'Accessibility settings', 'Input Monitoring settings', 'Microphone settings', null, 'Open Data and Privacy',
    ]);
  });
});
