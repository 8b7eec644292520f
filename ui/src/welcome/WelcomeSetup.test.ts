// @vitest-environment jsdom
import { createElement } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { mount, settled, type Mounted } from '../dialogs/testMount';
import type { Timers } from '../flow/timeLimits';
import type { MainApp } from '../state/mainApp';
import { WelcomeSetup } from './WelcomeSetup';

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

// Timers that only count what is pending; nothing here needs them to fire.
function countingTimers() {
  const live = new Set<number>();
  let next = 1;
  const timers: Timers = {
    setTimeout: () => (live.add(next), next++),
    clearTimeout: (h) => void live.delete(h as number),
    setInterval: () => (live.add(next), next++),
    clearInterval: (h) => void live.delete(h as number),
  };
  return { timers, live };
}

const NOTHING = { accessibility: false, input_monitoring: false, microphone: 'not_asked', speech: 'not_asked', dictation_on_fn: false };

async function open(entries: Record<string, string>, os: 'macos' | 'linux' = 'macos') {
  const clock = countingTimers();
  const Setup = ({ app }: { app: MainApp }) => createElement(WelcomeSetup, { app, timers: clock.timers });
  const m = await mount(Setup, {
    entries,
    facts: os === 'linux' ? { os, dictationKey: 'Right Ctrl' } : { os, dictationKey: 'fn' },
    answers: (b) => b.answer('permission_status', () => NOTHING),
  });
  await settled();
  return { m, clock };
}

const rail = (m: Mounted) => Array.from(m.host.querySelectorAll('.welcome__step')).map((e) => e.textContent);

describe('the welcome setup', () => {
  it('renders nothing once it was finished', async () => {
    view = (await open({ kelvo_welcome_done: '1' })).m;
    expect(view.host.innerHTML).toBe('');
  });

  it('counts eight steps on macOS and six on Linux, and names the real key there', async () => {
    view = (await open({})).m;
    expect(view.byText('Step 1 of 8')).not.toBeNull();
    expect(rail(view)).toEqual(['1Welcome', '2Sign in', '3Microphone', '4Speech recognition', '5Pasting', '6The fn key', '✓Apple Dictation', '8Try it']);
    view.unmount();
    view = (await open({}, 'linux')).m;
    expect(view.byText('Step 1 of 6')).not.toBeNull();
    expect(rail(view)).toEqual(['1Welcome', '2Sign in', '3Microphone', '4Pasting', '5The Right Ctrl key', '6Try it']);
  });

  it('goes on at the stored step; signed out, the account step offers the form and "Not now" only', async () => {
    view = (await open({ kelvo_welcome_step: 'account' })).m;
    const m = view;
    expect(m.byText('Step 2 of 8')).not.toBeNull();
    expect(m.host.querySelector('input[type=email]')).not.toBeNull();
    expect(m.byText('Sign in to Kelvo Flow', 'h3')).toBeNull();
    expect(Array.from(m.host.querySelectorAll('.welcome__nav button')).map((b) => b.textContent)).toEqual(['← Back', 'Not now']);
    m.click(m.byText('Not now', 'button'));
    expect([m.storage.getItem('kelvo_welcome_step'), m.byText('Allow the microphone', 'span') !== null]).toEqual(['microphone', true]);
  });

  it('ticks the welcome once passed, and jumps to a step clicked on the rail', async () => {
    view = (await open({})).m;
    const m = view;
    m.click(m.byText('Get started', 'button'));
    expect(rail(m)[0]).toBe('✓Welcome');
    m.click(m.host.querySelectorAll('.welcome__step')[7]);
    expect(m.byText('Step 8 of 8')).not.toBeNull();
    expect(m.byText('Say something like')).not.toBeNull();
  });

  it('"Set up later" finishes the setup and lets its timers go', async () => {
    const { m, clock } = await open({ kelvo_welcome_step: 'accessibility' });
    view = m;
    expect(clock.live.size).toBe(1);
    m.click(m.byText('Set up later', 'button'));
    await settled();
    expect([m.app.welcomeOpen.get(), m.storage.getItem('kelvo_welcome_done'), m.host.innerHTML]).toEqual([false, '1', '']);
    expect(clock.live.size).toBe(0);
    expect(m.logged()).toContain('welcome setup: finished');
  });
});
