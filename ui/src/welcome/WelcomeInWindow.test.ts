// @vitest-environment jsdom
// The welcome setup and the notes choice in the main window: a sign-in from the setup builds a
// new account space, and neither the setup's place nor the question about earlier notes may be
// lost to it.
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MainWindow } from '../screens/MainWindow';
import { startMainApplication, type MainApp } from '../state/mainApp';
import { mainAppStore } from '../state/mainAppStore';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const ANN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: '' };
const NOTE = { id: 'h1', timestamp: '09:00', createdAt: '2026-03-14T09:00:00.000Z', rawText: 'a', polishedText: 'A.', appName: 'Mail', style: 'professional', latencyMs: 1 };

let root: Root | null = null;
let app: MainApp | null = null;
const host = () => document.body.querySelector('#window') as HTMLElement;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  app?.stop();
  app = null;
  mainAppStore.set(null);
  host()?.remove();
});

async function show() {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  const storage = new MemoryStorage({ kelvo_whats_new_seen: '1.3.7', kelvo_welcome_step: 'account', wf_history: JSON.stringify([NOTE]) });
  const bridge = new FakeBridge();
  let session: unknown = { signed_in: false };
  bridge
    .answer('account_status', () => session)
    .answer('debug_log', () => null)
    .answer('account_me', () => ({ email: 'ann@example.com', email_preferences: { tips: true } }))
    .answer('account_send_code', () => null)
    .answer('account_verify_code', () => (session = ANN));
  app = await startMainApplication({ storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => Date.UTC(2026, 2, 16), locale: 'en-GB' });
  const div = document.createElement('div');
  div.id = 'window';
  document.body.append(div);
  await act(async () => {
    mainAppStore.set(app);
    root = createRoot(div);
    root.render(createElement(MainWindow));
    await settle();
  });
  return { app, storage };
}

const button = (text: string) => [...host().querySelectorAll('button')].find((b) => b.textContent?.trim() === text) ?? null;
const type = (input: Element | null, value: string) => {
  const field = input as HTMLInputElement;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const click = async (element: Element | null) => {
  expect(element).not.toBeNull();
  await act(async () => {
    (element as HTMLElement).click();
    await settle();
  });
};

describe('the welcome setup in the main window', () => {
  it('stays at its step through a sign-in, with the notes choice above it', async () => {
    const { app: running, storage } = await show();
    type(host().querySelector('.welcome input[type=email]'), 'ann@example.com');
    await click(button('Email me a code'));
    type(host().querySelector('.welcome input[autocomplete=one-time-code]'), '123456');
    await click(button('Sign in'));

    expect(running.shell.get().space.spaceId).toBe('acct:u1');
    expect(host().querySelector('.welcome')?.textContent).toContain('Signed in as ann@example.com');
    expect(host().querySelector('.welcome__count')?.textContent).toBe('Step 2 of 8');
    const layers = [...host().querySelectorAll('.welcome, .notes-choice')].map((e) => e.className.split(' ')[0]);
    expect(layers).toEqual(['welcome', 'dialog']);

    await click(button('Start fresh'));
    expect(host().querySelector('.notes-choice')).toBeNull();
    expect(storage.getItem('kelvo_space_choice@acct:u1')).toBe('fresh');
    await click(button('Continue'));
    expect(host().querySelector('.welcome__count')?.textContent).toBe('Step 3 of 8');
  });
});
