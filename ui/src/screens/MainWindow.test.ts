// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MainApp } from '../state/mainApp';
import { startMainApplication } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';
import { Frame } from './MainWindow';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const NOW = new Date(2026, 2, 14, 10, 30).getTime();
const SIGNED_IN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: '' };

let root: Root | null = null;
let host: HTMLElement;
let app: MainApp | null = null;

beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  host = document.createElement('div');
  document.body.append(host);
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  app?.stop();
  app = null;
  host.remove();
});

async function show(entries: Record<string, string> = {}) {
  const storage = new MemoryStorage({ kelvo_whats_new_seen: '1.3.7', kelvo_welcome_done: '1', ...entries });
  const bridge = new FakeBridge();
  bridge.answer('account_status', () => SIGNED_IN).answer('debug_log', () => null);
  bridge.answer('permission_status', () => ({ accessibility: true, input_monitoring: false, microphone: 'allowed', speech: 'allowed', dictation_on_fn: false }));
  app = await startMainApplication({ storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => NOW, locale: 'en-GB' });
  await act(async () => {
    root = createRoot(host);
    root.render(createElement(Frame, { app: app as MainApp }));
    await settle();
  });
  return { app, bridge, storage, st: app.current() };
}

const button = (name: string, within: ParentNode = host) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name) ?? null;
const click = (element: Element | null) => {
  expect(element).not.toBeNull();
  act(() => (element as HTMLElement).click());
};
const screenHeading = () => host.querySelector('.main-window__screen h2')?.textContent ?? null;
const sidebar = () => host.querySelector('.sidebar') as HTMLElement;
const dialog = () => host.querySelector('[role="dialog"]');

describe('the main window frame', () => {
  it('shows the sidebar in order, and one screen at a time as it is chosen', async () => {
    const { st } = await show();
    const labels = [...sidebar().querySelectorAll('.sidebar__item')].map((b) => b.firstChild?.textContent);
    expect(labels).toEqual(['Home', 'Folders', 'Stats', 'Vocabulary', 'Quick Phrases', 'Writing Style', 'Rewrite Modes', 'Drafts', 'Settings', 'Help']);
    expect(sidebar().querySelector('.sidebar__badge')?.textContent).toBe('4');
    expect(screenHeading()).toBe('Welcome'); // no history, no first name stored

    click(button('Quick Phrases', sidebar()));
    expect(st.page.get()).toBe('snippets');
    expect(screenHeading()).toBe('Quick Phrases');
    expect(button('Quick Phrases', sidebar())?.getAttribute('aria-current')).toBe('page');
    expect(host.querySelector('.main-window__screen')?.children).toHaveLength(1);
  });

  it('a legal page replaces the screen; choosing a screen in the sidebar closes it', async () => {
    const { st } = await show();
    click(button('Drafts', sidebar()));
    act(() => st.openLegal('terms'));
    expect(screenHeading()).toBeNull();
    expect(sidebar().querySelector('[aria-current="page"]')).toBeNull();
    click(button('Drafts', sidebar()));
    expect(st.legalPage.get()).toBeNull();
    expect(screenHeading()).toBe('Drafts Beta'); // the title and its badge
  });

  it('Settings opens over the current screen at General or, from the account button, at Account; Escape closes it', async () => {
    const { st } = await show();
    click(button('Vocabulary', sidebar()));
    click(button('Settings', sidebar()));
    expect(dialog()?.querySelector('h2')?.textContent).toBe('General');
    expect(screenHeading()).toBe('Vocabulary');
    expect(dialog()?.textContent).toContain('Kelvo Flow v1.3.7');
    act(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(dialog()).toBeNull();
    expect(st.page.get()).toBe('dictionary');

    const account = host.querySelector('.top-bar__account');
    expect(account?.getAttribute('title')).toBe('Signed in as ann@example.com');
    expect(account?.textContent).toBe('A');
    click(account);
    expect(dialog()?.querySelector('h2')?.textContent).toBe('Account');
    click(button('Data and Privacy', dialog() as Element));
    expect(dialog()?.querySelector('h2')?.textContent).toBe('Data and Privacy');
    click(button('Close settings', dialog() as Element));
    expect(dialog()).toBeNull();
  });

  it('the setup card lists what is left and a click opens the matching settings', async () => {
    const { bridge } = await show();
    const card = host.querySelector('[aria-label="Set up Kelvo Flow"]') as HTMLElement;
    expect([...card.querySelectorAll('button')].map((b) => [b.textContent, b.disabled])).toEqual([
      ['✓ Allow microphone', true],
      ['○ Allow Fn key in other apps', false],
      ['✓ Allow pasting', true],
      ['○ Dictate in another app', false],
    ]);
    // The start reading already opened the first missing pane; the click opens it again.
    const before = bridge.callsOf('open_privacy_settings').length;
    click(button('○ Allow Fn key in other apps', card));
    expect(bridge.callsOf('open_privacy_settings').slice(before)).toEqual([{ pane: 'ListenEvent' }]);
  });

  it('stacks the status toast above Settings', async () => {
    const { app: a, st } = await show();
    act(() => st.openSettings('general'));
    act(() => a.flow.view.set((v) => ({ ...v, statusText: '⚠️ Microphone blocked' })));
    const layers = [...host.querySelectorAll('.dialog-backdrop, .status-toast')].map((e) => e.className);
    expect(layers).toEqual(['dialog-backdrop', 'status-toast']);
  });
});

describe('Home', () => {
  const record = (id: string, raw: string, written: string, patch: Record<string, unknown> = {}) => ({
    id, timestamp: '09:00', rawText: raw, polishedText: written, style: 'casual', appName: 'Slack', latencyMs: 1200, ...patch,
  });

  it('closes the banner for good, and reports an answer with its exact attachment', async () => {
    const history = [record(String(NOW - 60_000), 'hi sam', 'Hi Sam,', { folderRouted: 'Ideas' })];
    const { storage, st } = await show({ 'wf_history@acct:u1': JSON.stringify(history), 'kelvo_profile@acct:u1': '{"firstName":"Ann","lastName":"","email":""}' });
    expect(screenHeading()).toBe('Welcome back, Ann');
    click(button('Close'));
    expect(storage.getItem('kelvo_dismissed_dictation_banner')).toBe('1');
    expect(host.textContent).not.toContain('Speak anywhere. Send it polished.');

    const row = host.querySelector('.home-row__main');
    click(row);
    expect(host.querySelector('.home-row__details')?.textContent).toBe('You said: hi samSlack · casual · saved to Ideas');
    click(button('Report this answer'));
    expect(st.feedback.get()).toEqual({ kind: 'ai', attachment: 'hi sam\n\n→ Hi Sam,' });
    click(button('Delete'));
    expect(st.history.history.get()).toEqual([]);
    expect(host.querySelector('.home-history__empty')?.textContent).toBe('Your dictations will appear here');
  });

  it('keeps the banner closed when it was closed before', async () => {
    await show({ kelvo_dismissed_dictation_banner: '1' });
    expect(host.textContent).not.toContain('Speak anywhere. Send it polished.');
  });
});
