import { describe, expect, it } from 'vitest';
import type { PermissionReport } from '../bridge/commands';
import type { HistoryRecord } from '../data/records';
import { initialView } from '../flow/core';
import type { Timers } from '../flow/timeLimits';
import type { FlowView } from '../flow/types';
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { setupAction, setupCard } from './setupCard';
import { createStatusToast, TOAST_MS } from './statusToast';
import { createStore } from './store';
import { accountButton, topBarChip } from './topBar';

// Timers driven by hand: `advance` runs what falls due, in order.
function manualTimers() {
  let now = 0;
  let next = 1;
  const due = new Map<number, { at: number; run: () => void }>();
  const timers: Timers = {
    setTimeout: (run, ms) => {
      const id = next++;
      due.set(id, { at: now + ms, run });
      return id;
    },
    clearTimeout: (id) => void due.delete(id as number),
    setInterval: () => {
      throw new Error('no intervals here');
    },
    clearInterval: () => undefined,
  };
  const advance = (ms: number) => {
    const until = now + ms;
    for (;;) {
      const [id, first] = [...due.entries()].sort((a, b) => a[1].at - b[1].at)[0] ?? [];
      if (!first || first.at > until) break;
      now = first.at;
      due.delete(id as number);
      first.run();
    }
    now = until;
  };
  return { timers, advance, pending: () => due.size };
}

describe('status toast', () => {
  function setUp(onFolders = false) {
    const view = createStore<FlowView>(initialView(MACOS_FACTS, 'professional'));
    const t = manualTimers();
    const screen = { folders: onFolders };
    const toast = createStatusToast(view, () => screen.folders, t.timers);
    const status = (statusText: string, patch: Partial<FlowView> = {}) => view.set((v) => ({ ...v, ...patch, statusText }));
    return { view, toast, status, screen, ...t };
  }

  it.each<[string, string | null]>([
    ['⚠️ Microphone blocked', '⚠️ Microphone blocked'],
    ['✨ Polished by the Kelvo Engine', '✨ Polished by the Kelvo Engine'],
    ['📁 Added to "Ideas"', '📁 Added to "Ideas"'],
    ['🌐 Fn key dedicated to Kelvo Flow', '🌐 Fn key dedicated to Kelvo Flow'],
    ['Polishing…', null],
    ['Listening • Press fn or ✓ to finish', null],
    [' ⚠️ not at the start', null],
  ])('%j shows %j', (text, shown) => {
    const t = setUp();
    t.status(text);
    expect(t.toast.toast.get()).toBe(shown);
  });

  it('shows for 6 s from the latest marked status; an unmarked one in between changes nothing', () => {
    const t = setUp();
    t.status('✨ first');
    t.advance(4000);
    t.status('Polishing…');
    expect(t.toast.toast.get()).toBe('✨ first');
    t.status('📁 second');
    t.advance(TOAST_MS - 1);
    expect(t.toast.toast.get()).toBe('📁 second');
    t.advance(1);
    expect(t.toast.toast.get()).toBeNull();
    expect(t.pending()).toBe(0);
  });

  it('shows nothing for a change that leaves the status text alone', () => {
    const t = setUp();
    t.status('✨ done');
    t.advance(TOAST_MS);
    t.status('✨ done', { lastLatency: 500 });
    expect(t.toast.toast.get()).toBeNull();
  });

  it.each<[string, boolean, Partial<FlowView>, string, string | null]>([
    ['folder note on Folders: no filing notice', true, { recordingIntent: 'assistant', isProcessing: true }, '📁 Added to "Ideas"', null],
    ['folder note on Folders: warnings still show', true, { recordingIntent: 'assistant', isRecording: true }, '⚠️ Microphone blocked', '⚠️ Microphone blocked'],
    ['folder note from elsewhere', false, { recordingIntent: 'assistant', isProcessing: true }, '📁 Added to "Ideas"', '📁 Added to "Ideas"'],
    ['a dictation on Folders', true, { recordingIntent: 'dictation', isProcessing: true }, '✨ Polished', '✨ Polished'],
    ['on Folders after the note is done', true, { recordingIntent: 'assistant' }, '📁 Created Smart Folder', '📁 Created Smart Folder'],
  ])('%s', (_what, onFolders, patch, text, shown) => {
    const t = setUp(onFolders);
    t.status(text, patch);
    expect(t.toast.toast.get()).toBe(shown);
  });

  it('stops listening and drops its timer', () => {
    const t = setUp();
    t.status('✨ one');
    t.toast.stop();
    expect(t.pending()).toBe(0);
    t.status('✨ two');
    expect(t.toast.toast.get()).toBe('✨ one');
  });
});

const LINUX: PlatformFacts = { os: 'linux', dictationKey: 'Right Ctrl' };
const ALL: PermissionReport = { accessibility: true, input_monitoring: true, microphone: 'allowed', speech: 'allowed', dictation_on_fn: false } as unknown as PermissionReport;
const NOW = new Date(2026, 2, 14, 10, 30).getTime();
const rec = (appName: string, patch: Partial<HistoryRecord> = {}): HistoryRecord => ({
  id: String(NOW - 60_000), timestamp: '10:29', rawText: 'a', polishedText: 'A', style: 'professional', appName, latencyMs: 10, createdAt: '', ...patch,
});

describe('setup card', () => {
  type Row = [string, Partial<Record<keyof PermissionReport, unknown>> | null, HistoryRecord[], PlatformFacts, string[], number, boolean];
  it.each<Row>([
    ['before the report: every step open, shown', null, [], MACOS_FACTS, ['-Allow microphone', '-Allow Fn key in other apps', '-Allow pasting', '-Dictate in another app'], 8, false],
    ['all allowed but no dictation elsewhere', {}, [], MACOS_FACTS, ['+Allow microphone', '+Allow Fn key in other apps', '+Allow pasting', '-Dictate in another app'], 75, false],
    ['everything done: hidden', {}, [rec('Slack')], MACOS_FACTS, ['+Allow microphone', '+Allow Fn key in other apps', '+Allow pasting', '+Dictate in another app'], 100, true],
    ['Apple Dictation on fn adds its step, never done', { dictation_on_fn: true }, [rec('Slack')], MACOS_FACTS, ['+Allow microphone', '+Allow Fn key in other apps', '+Allow pasting', '-Take fn off Apple Dictation', '+Dictate in another app'], 80, false],
    ['status texts read as well as booleans', { accessibility: 'allowed', input_monitoring: 'denied', microphone: 'not_asked' }, [], MACOS_FACTS, ['-Allow microphone', '-Allow Fn key in other apps', '+Allow pasting', '-Dictate in another app'], 25, false],
    ['dictations in Kelvo Flow itself do not count', {}, [rec('Kelvo Flow'), rec('kelvo-flow-dev'), rec('')], MACOS_FACTS, ['+Allow microphone', '+Allow Fn key in other apps', '+Allow pasting', '-Dictate in another app'], 75, false],
    ['an undated dictation does not count', {}, [rec('Slack', { id: 'abc' })], MACOS_FACTS, ['+Allow microphone', '+Allow Fn key in other apps', '+Allow pasting', '-Dictate in another app'], 75, false],
    ['a dictation dated by createdAt counts', {}, [rec('Mail', { id: 'x', createdAt: '2026-03-01T10:00:00Z' })], MACOS_FACTS, ['+Allow microphone', '+Allow Fn key in other apps', '+Allow pasting', '+Dictate in another app'], 100, true],
    ['Linux: the real key, no Apple Dictation step', { dictation_on_fn: true, microphone: 'denied' }, [], LINUX, ['-Allow microphone', '+Allow Right Ctrl in other apps', '+Allow pasting', '-Dictate in another app'], 50, false],
  ])('%s', (_what, patch, history, facts, steps, progress, hidden) => {
    const report = patch === null ? null : ({ ...ALL, ...patch } as PermissionReport);
    const card = setupCard(report, history, facts, NOW);
    expect(card.steps.map((s) => `${s.done ? '+' : '-'}${s.label}`)).toEqual(steps);
    expect(card.progress).toBe(progress);
    expect(card.hidden).toBe(hidden);
  });

  it.each([
    ['microphone', 'not_asked', { kind: 'invoke', cmd: 'request_microphone', args: {} }],
    ['microphone', 'denied', { kind: 'invoke', cmd: 'open_privacy_settings', args: { pane: 'Microphone' } }],
    ['keys', 'denied', { kind: 'invoke', cmd: 'open_privacy_settings', args: { pane: 'ListenEvent' } }],
    ['pasting', 'denied', { kind: 'invoke', cmd: 'open_privacy_settings', args: { pane: 'Accessibility' } }],
    ['appleDictation', 'denied', { kind: 'invoke', cmd: 'open_macos_keyboard_settings', args: {} }],
    ['dictate', 'denied', { kind: 'home' }],
  ] as const)('step %s with the microphone %s', (id, microphone, action) => {
    expect(setupAction(id, { ...ALL, microphone } as PermissionReport)).toEqual(action);
  });
});

describe('top bar', () => {
  const view = initialView(MACOS_FACTS, 'professional');
  it.each<[string, Partial<FlowView>, ReturnType<typeof topBarChip>]>([
    ['idle', {}, null],
    ['dictating', { isRecording: true, recordingDuration: 12 }, { kind: 'recording', text: 'Listening · 12s' }],
    ['a folder note', { isRecording: true, recordingIntent: 'assistant', recordingDuration: 3 }, { kind: 'recording', text: 'Folder note · 3s' }],
    ['recording while the last one polishes', { isRecording: true, isProcessing: true, recordingDuration: 1 }, { kind: 'recording', text: 'Listening · 1s' }],
    ['polishing', { isProcessing: true }, { kind: 'polishing', text: 'Polishing…' }],
  ])('chip while %s', (_what, patch, chip) => {
    expect(topBarChip({ ...view, ...patch })).toEqual(chip);
  });

  it.each<[boolean, string, string, { title: string; initial: string }]>([
    [false, '', '', { title: 'Sign in', initial: '' }],
    [true, 'ann@example.com', 'zoë', { title: 'Signed in as ann@example.com', initial: 'Z' }],
    [true, 'ann@example.com', '  ', { title: 'Signed in as ann@example.com', initial: 'A' }],
    [true, 'ann@example.com', 'émile', { title: 'Signed in as ann@example.com', initial: 'É' }],
  ])('account button signed in %s', (signedIn, email, first, button) => {
    expect(accountButton(signedIn, email, first)).toEqual(button);
  });
});
