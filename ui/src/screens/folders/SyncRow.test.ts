// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Folder } from '../../data/records';
import { MACOS_FACTS, platformStore } from '../../platform/wording';
import { startMainApplication, type MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { SyncSection } from '../../sync/SyncSection';
import { FakeBridge, MemoryStorage, settle } from '../../testing/fakes';
import { SyncRow } from './SyncRow';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const SIGNED_IN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: '' };
const SIGNED_OUT = { signed_in: false, email: '', user_id: '', first_name: '', last_name: '' };

let app: MainApp;
let bridge: FakeBridge;
let storage: MemoryStorage;
let host: HTMLElement;
let root: Root;

const drain = async () => {
  await act(async () => {
    await settle();
    await vi.advanceTimersByTimeAsync(0);
    await settle();
  });
};
const click = async (el: Element | null | undefined) => {
  if (!el) throw new Error('nothing to click');
  act(() => (el as HTMLElement).click());
  await drain();
};
const button = (text: string) => Array.from(document.querySelectorAll('button')).find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text) ?? null;
const work = () => app.current().folders.smartFolders.get().find((f) => f.id === 'work') as Folder;

// The row as the folder page gives it: the folder as it stands in the list.
function Row() {
  const folders = useStore(app.current().folders.smartFolders);
  return createElement(SyncRow, { app, state: app.current(), folder: folders.find((f) => f.id === 'work') as Folder });
}

async function mount(account: unknown, what: 'row' | 'section', extra: Record<string, string> = {}) {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 2, 16, 12));
  platformStore.set(MACOS_FACTS);
  bridge = new FakeBridge();
  storage = new MemoryStorage({ kelvo_welcome_done: '1', ...extra });
  bridge
    .answer('account_status', () => account)
    .answer('debug_log', () => null)
    .answer('save_smart_folder_doc', () => null)
    .answer('kelvo_sync_ready', () => true)
    .answer('kelvo_sync_changes', () => ({ changes: [], cursor: '1.0', more: false, notes: 0, bytes: 0, limits: { bytes: 26_214_400 } }))
    .answer('kelvo_sync_push', (a) => ({ accepted: (a.changes as Array<{ id: string }>).map((c) => ({ id: c.id, rev: 1 })) }));
  app = await startMainApplication({ storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => Date.now(), locale: 'en-GB' });
  await drain();
  host = document.createElement('div');
  document.body.append(host);
  act(() => {
    root = createRoot(host);
    root.render(what === 'row' ? createElement(Row) : createElement(SyncSection, { app }));
  });
  await drain();
}

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  app.stop();
  vi.useRealTimers();
});

describe('the folder sync row', () => {
  it('signed out: says so, and switching on asks to sign in, which opens Settings at Account', async () => {
    await mount(SIGNED_OUT, 'row', { kelvo_sync_live: 'true' });
    expect(document.querySelector('.sync-row__line')?.textContent).toBe('Sign in to sync this folder with your phone or another Mac Sign in');
    await click(button('Sync with my other devices'));
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Sign in to sync');
    await click(Array.from(document.querySelectorAll('.sync-dialog button')).find((b) => b.textContent === 'Sign in'));
    expect(app.current().page.get()).toBe('settings');
    expect(app.current().settingsSection.get()).toBe('account');
  });

  it('the first time explains, then switches on and pushes 300 ms later', async () => {
    await mount(SIGNED_IN, 'row');
    expect(document.querySelector('.sync-row__line')?.textContent).toBe('Off · this folder stays on this Mac');
    await click(button('Sync with my other devices'));
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Sync “Work” with your other devices?');
    await click(button('Switch on sync'));
    expect(work().sync).toBe(true);
    expect(storage.getItem('kelvo_sync_explained')).toBe('true');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
    await drain();
    expect(bridge.callsOf('kelvo_sync_push')).toHaveLength(1);
  });

  it('stopping the last synced folder with removal: a failed erase keeps the dialog, a good one closes it', async () => {
    await mount(SIGNED_IN, 'row', { kelvo_sync_explained: 'true' });
    await click(button('Sync with my other devices'));
    expect(work().sync).toBe(true);
    await click(button('Sync with my other devices'));
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Stop syncing “Work”?');
    const box = document.querySelector('.sync-dialog input[type="checkbox"]') as HTMLInputElement;
    await click(box);
    bridge.answer('kelvo_sync_erase', () => Promise.reject('no_internet'));
    await click(button('Stop syncing'));
    expect(document.querySelector('.sync-dialog__error')?.textContent).toBe("Couldn't reach the Kelvo Flow server, so nothing was removed. Try again later.");
    expect(work().sync).toBe(true);
    bridge.answer('kelvo_sync_erase', () => ({}));
    await click(button('Stop syncing'));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(work().sync).toBe(false);
  });
});

describe('the Account section sync part', () => {
  it('counts the syncing folders and removes everything from the server', async () => {
    await mount(SIGNED_IN, 'section');
    expect(host.textContent).toContain('No folders sync from this Mac.');
    act(() => app.current().folders.setFolderSync('work', true));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
    await drain();
    expect(host.textContent).toContain('1 folder syncs from this Mac');
    expect(host.querySelector('.sync-section__line')?.textContent).toMatch(/^Synced \d/);
    bridge.answer('kelvo_sync_erase', () => ({}));
    await click(button('Also remove my notes from the Kelvo Flow server'));
    await click(button('Remove from server'));
    expect(host.textContent).toContain('Removed from the Kelvo Flow server. Your notes are still on this Mac.');
    expect(work().sync).toBe(false);
  });
});
