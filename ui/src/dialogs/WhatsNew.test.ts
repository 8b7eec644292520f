// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { mount, SIGNED_IN, type Mounted } from './testMount';
import { WhatsNew } from './WhatsNew';

let t: Mounted | null = null;
afterEach(() => {
  t?.unmount();
  t = null;
});

const items = (m: Mounted) => Array.from(m.host.querySelectorAll('.whats-new__items strong')).map((e) => e.textContent);

describe("What's new", () => {
  it('after an update from 1.2.0: NEW IN 1.3.5, six items, closed only by Got it', async () => {
    t = await mount(WhatsNew, { entries: { kelvo_whats_new_seen: '1.2.0', kelvo_welcome_done: '1' } });
    expect(t.byText('NEW IN 1.3.5', 'p')).not.toBeNull();
    expect(t.byText("What's new in Kelvo Flow", 'h2')).not.toBeNull();
    expect(items(t)).toEqual(['Speak into a folder', 'One tap, anywhere', 'Ask your folder', 'Day by day', 'Search a folder', 'Pin a note']);
    expect(t.logged()).toContain("what's new: 1.3.5, 1.3.1, 1.3.0 to show (last seen 1.2.0)");

    act(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    t.click(t.host.querySelector('.dialog-backdrop'));
    expect(items(t)).toHaveLength(6);

    t.click(t.byText('Got it'));
    expect(t.host.innerHTML).toBe('');
    expect(t.storage.getItem('kelvo_whats_new_seen')).toBe('1.3.7');
    expect(t.logged()).toContain("what's new: Got it (1.3.7)");
  });

  it('waits for the welcome setup to close', async () => {
    t = await mount(WhatsNew, { entries: { kelvo_whats_new_seen: '1.3.0' } });
    expect(t.host.innerHTML).toBe('');
    act(() => t!.app.finishWelcome());
    expect(t.byText('NEW IN 1.3.5', 'p')).not.toBeNull();
    expect(items(t)).toHaveLength(6);
  });

  it('waits for the notes choice to be made', async () => {
    t = await mount(WhatsNew, {
      status: SIGNED_IN,
      entries: { kelvo_whats_new_seen: '1.3.1', kelvo_welcome_done: '1', wf_history: JSON.stringify([{ id: '1', rawText: 'a' }]) },
    });
    expect(t.app.shell.get().notesChoice).toBe(true);
    expect(t.host.innerHTML).toBe('');
    act(() => t!.app.chooseNotes('fresh'));
    expect(t.byText('NEW IN 1.3.5', 'p')).not.toBeNull();
  });

  it('nothing after a new install, and the check logs nothing', async () => {
    t = await mount(WhatsNew);
    expect(t.storage.getItem('kelvo_whats_new_seen')).toBe('1.3.7');
    expect(t.host.innerHTML).toBe('');
    expect(t.logged().filter((l) => l.startsWith("what's new"))).toEqual([]);
  });
});
