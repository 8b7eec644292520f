import { describe, expect, it } from 'vitest';
import type { PermissionReport } from '../bridge/commands';
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { MemoryStorage } from '../testing/fakes';
import { needsPermissionRefresh, readStoredStep, shownStep, stepDone, storeStep, visibleSteps, type SetupFacts, type WelcomeStepId } from './steps';
import { stepView, type Paragraph } from './stepView';

const LINUX: PlatformFacts = { os: 'linux', dictationKey: 'Right Ctrl' };
const ALLOWED: PermissionReport = { accessibility: true, input_monitoring: true, microphone: 'allowed', speech: 'allowed', dictation_on_fn: false };
const NOTHING: PermissionReport = { accessibility: false, input_monitoring: false, microphone: 'not_asked', speech: 'not_asked', dictation_on_fn: true };
const facts = (patch: Partial<SetupFacts> = {}): SetupFacts => ({ signedIn: false, permissions: NOTHING, wroteSinceOpen: false, ...patch });
const plain = (p: Paragraph) => p.map((s) => (typeof s === 'string' ? s : Object.values(s)[0])).join('');

describe('the steps shown', () => {
  it('shows eight steps on macOS and six on Linux', () => {
    expect(visibleSteps(MACOS_FACTS)).toEqual(['welcome', 'account', 'microphone', 'speech', 'accessibility', 'input', 'dictation', 'try']);
    expect(visibleSteps(LINUX)).toEqual(['welcome', 'account', 'microphone', 'accessibility', 'input', 'try']);
  });

  it.each([
    [null, MACOS_FACTS, 'welcome'],
    ['microphone', MACOS_FACTS, 'microphone'],
    ['"microphone"', MACOS_FACTS, 'microphone'],
    ['speech', MACOS_FACTS, 'speech'],
    ['speech', LINUX, 'accessibility'],
    ['dictation', LINUX, 'try'],
    ['3', MACOS_FACTS, 'welcome'],
    ['nonsense', LINUX, 'welcome'],
  ])('a stored %j on %j goes on at %j', (stored, platform, step) => {
    const storage = new MemoryStorage(stored === null ? {} : { kelvo_welcome_step: stored });
    expect(shownStep(readStoredStep(storage), visibleSteps(platform as PlatformFacts))).toBe(step);
  });

  it('keeps the step as its id in plain text', () => {
    const storage = new MemoryStorage();
    storeStep(storage, 'input', () => undefined);
    expect(storage.getItem('kelvo_welcome_step')).toBe('input');
  });

  it('logs a step storage refused', () => {
    const storage = new MemoryStorage();
    storage.quotaChars = 0;
    const lines: string[] = [];
    storeStep(storage, 'input', (m) => lines.push(m));
    expect(lines).toEqual(['welcome setup: step not kept: QuotaExceededError']);
  });
});

describe('when a step is done', () => {
  it.each<[WelcomeStepId, WelcomeStepId, Partial<SetupFacts>, boolean]>([
    ['welcome', 'welcome', {}, false],
    ['welcome', 'account', {}, true],
    ['account', 'welcome', { signedIn: true }, true],
    ['account', 'account', { signedIn: true }, false],
    ['account', 'try', { signedIn: false }, false],
    ['microphone', 'welcome', { permissions: ALLOWED }, true],
    ['microphone', 'try', { permissions: { ...ALLOWED, microphone: 'denied' } }, false],
    ['speech', 'try', { permissions: ALLOWED }, true],
    ['accessibility', 'try', { permissions: ALLOWED }, true],
    ['input', 'try', { permissions: { ...ALLOWED, input_monitoring: false } }, false],
    ['dictation', 'try', { permissions: null }, false],
    ['dictation', 'try', { permissions: ALLOWED }, true],
    ['dictation', 'try', { permissions: { ...ALLOWED, dictation_on_fn: true } }, false],
    ['try', 'welcome', { wroteSinceOpen: true }, true],
    ['try', 'try', { wroteSinceOpen: true }, false],
  ])('%s while %s shows (%j): %s', (id, current, patch, done) => {
    expect(stepDone(id, current, facts(patch))).toBe(done);
  });

  it.each<[WelcomeStepId, Partial<SetupFacts>, boolean]>([
    ['microphone', {}, true],
    ['microphone', { permissions: ALLOWED }, false],
    ['accessibility', {}, true],
    ['dictation', { permissions: null }, true],
    ['dictation', { permissions: ALLOWED }, false],
    ['account', {}, false],
    ['try', {}, false],
  ])('the permissions are read again on %s (%j): %s', (id, patch, refresh) => {
    expect(needsPermissionRefresh(id, facts(patch))).toBe(refresh);
  });
});

describe('each step\'s view', () => {
  const ctx = (patch: Partial<SetupFacts> = {}) => ({ ...facts(patch), email: 'ann@example.com' });

  it.each<[WelcomeStepId, Partial<SetupFacts>, PlatformFacts, string | null, string | null, unknown]>([
    ['welcome', {}, MACOS_FACTS, null, 'Get started', { kind: 'next' }],
    ['account', {}, MACOS_FACTS, 'Not now', null, null],
    ['account', { signedIn: true }, MACOS_FACTS, null, 'Continue', { kind: 'next' }],
    ['microphone', {}, MACOS_FACTS, 'Skip for now', 'Allow microphone', { kind: 'allow', permission: 'microphone', pane: null }],
    ['microphone', { permissions: { ...NOTHING, microphone: 'denied' } }, MACOS_FACTS, 'Skip for now', 'Open Settings', { kind: 'pane', pane: 'Microphone' }],
    ['microphone', { permissions: ALLOWED }, MACOS_FACTS, null, 'Continue', { kind: 'next' }],
    ['speech', {}, MACOS_FACTS, 'Skip for now', 'Allow speech recognition', { kind: 'allow', permission: 'speech', pane: null }],
    ['speech', { permissions: { ...NOTHING, speech: 'denied' } }, MACOS_FACTS, 'Skip for now', 'Open Settings', { kind: 'pane', pane: 'SpeechRecognition' }],
    ['accessibility', {}, MACOS_FACTS, 'Skip for now', 'Allow pasting', { kind: 'allow', permission: 'accessibility', pane: 'Accessibility' }],
    ['input', {}, MACOS_FACTS, 'Skip for now', 'Allow the fn key', { kind: 'allow', permission: 'input_monitoring', pane: 'ListenEvent' }],
    ['dictation', {}, MACOS_FACTS, 'Skip for now', 'Open Keyboard settings', { kind: 'keyboard' }],
    ['dictation', { permissions: ALLOWED }, MACOS_FACTS, null, 'Continue', { kind: 'next' }],
    ['try', {}, MACOS_FACTS, null, 'Start using Kelvo Flow', { kind: 'finish' }],
    ['accessibility', {}, LINUX, 'Skip for now', 'Check again', { kind: 'allow', permission: 'accessibility', pane: null }],
    ['input', {}, LINUX, 'Skip for now', 'Check again', { kind: 'allow', permission: 'input_monitoring', pane: null }],
    ['microphone', {}, LINUX, 'Skip for now', 'Allow microphone', { kind: 'allow', permission: 'microphone', pane: null }],
  ])('%s (%j) on %j: skip %j, primary %j', (id, patch, platform, skip, label, action) => {
    const view = stepView(id, ctx(patch), platform);
    expect(view.skip).toBe(skip);
    expect(view.primary?.label ?? null).toBe(label);
    expect(view.primary?.action ?? null).toEqual(action);
  });

  it('reads the macOS texts as written', () => {
    const mic = stepView('microphone', ctx({ permissions: { ...NOTHING, microphone: 'denied' } }), MACOS_FACTS);
    expect(plain(mic.body[0])).toBe('The microphone is turned off for Kelvo Flow. Open Settings and turn on Kelvo Flow under Privacy & Security → Microphone.');
    expect(plain(stepView('speech', ctx(), MACOS_FACTS).body[0])).toBe('macOS asks you next. Choose Allow.');
    expect(stepView('accessibility', ctx(), MACOS_FACTS).steps.map(plain)).toEqual([
      'Click the button below. System Settings opens at Accessibility.',
      'Turn on Kelvo Flow in the list. macOS may ask for your password.',
      'Come back here. This page sees the change by itself.',
    ]);
    expect(plain(stepView('try', ctx(), MACOS_FACTS).lead)).toBe('Hold fn, say a sentence and let go. Or press Try it here and talk.');
    expect(plain(stepView('account', ctx({ signedIn: true }), MACOS_FACTS).body[0])).toBe('Signed in as ann@example.com');
    expect(stepView('welcome', ctx(), MACOS_FACTS).title).toEqual(['Speak anywhere.', 'Send it polished.']);
  });

  it('names the real key and no macOS setting on Linux', () => {
    const texts = visibleSteps(LINUX).flatMap((id) => {
      const v = stepView(id, ctx(), LINUX);
      return [v.rail, ...v.title, plain(v.lead), ...v.body.map(plain), ...v.steps.map(plain), v.primary?.label ?? ''];
    });
    expect(texts.filter((t) => /\bfn\b|macOS|System Settings|Mac\b/.test(t))).toEqual([]);
    expect(stepView('input', ctx(), LINUX).rail).toBe('The Right Ctrl key');
    expect(plain(stepView('welcome', ctx(), LINUX).lead)).toMatch(/^Hold Right Ctrl in any app and talk\./);
  });
});
