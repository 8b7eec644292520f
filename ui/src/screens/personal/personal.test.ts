// @vitest-environment jsdom
import { act, createElement, type FunctionComponent } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MainApp } from '../../state/mainApp';
import { startMainApplication } from '../../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../../testing/fakes';
import { Drafts } from './Drafts';
import { QuickPhrases } from './QuickPhrases';
import { RewriteModes } from './RewriteModes';
import { Vocabulary } from './Vocabulary';
import type { Timers } from '../../flow/timeLimits';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const NOW = new Date(2026, 2, 14, 10, 30).getTime();

let root: Root | null = null;
let host: HTMLElement;
let app: MainApp | null = null;

beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  host = document.createElement('div');
  document.body.append(host);
});

afterEach(() => {
  vi.useRealTimers();
  act(() => root?.unmount());
  root = null;
  app?.stop();
  app = null;
  host.remove();
});

async function show(screen: FunctionComponent<{ app: MainApp; timers?: Timers }>, stored: Record<string, string> = {}, timers?: Timers) {
  const bridge = new FakeBridge();
  bridge.answer('account_status', () => ({ signed_in: false, email: '', user_id: '', first_name: '', last_name: '' })).answer('debug_log', () => null);
  const started = await startMainApplication({
    storage: new MemoryStorage({ kelvo_whats_new_seen: '1.3.7', ...stored }),
    session: new MemoryStorage(),
    invoke: bridge.invoke,
    listen: bridge.listen,
    now: () => NOW,
    locale: 'en-GB',
  });
  app = started;
  await act(settle);
  act(() => {
    root = createRoot(host);
    root.render(createElement(screen, { app: started, timers }));
  });
  return started.current();
}

const buttons = (label: string) => [...host.querySelectorAll('button')].filter((b) => b.textContent?.trim() === label || b.title === label);
const button = (label: string) => {
  const found = buttons(label);
  expect(found).toHaveLength(1);
  return found[0];
};
const click = (element: Element) => act(() => (element as HTMLElement).click());
const texts = (selector: string) => [...host.querySelectorAll(selector)].map((e) => e.textContent);

// React listens to the native setter's input event, not to a plain assignment.
function type(element: Element | null, value: string) {
  const field = element as HTMLInputElement | HTMLTextAreaElement;
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function press(element: Element | null, init: KeyboardEventInit) {
  act(() => {
    (element as HTMLElement).dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
  });
}

const dialog = () => host.querySelector('[role="dialog"]');

describe('the phrase dialog', () => {
  it.each<[string, KeyboardEventInit]>([
    ['Ctrl+Enter', { key: 'Enter', ctrlKey: true }],
    ['Cmd+Enter', { key: 'Enter', metaKey: true }],
  ])('%s in the text box saves a new phrase and closes', async (_what, keys) => {
    const st = await show(QuickPhrases);
    click(button('+ Add new'));
    expect(dialog()?.getAttribute('aria-label')).toBe('New phrase');
    type(dialog()?.querySelector('input') ?? null, '  my email ');
    const text = dialog()?.querySelector('textarea') ?? null;
    type(text, 'ann@example.com\n');
    press(text, { key: 'Enter' });
    expect(dialog()).not.toBeNull();
    press(text, keys);
    expect(dialog()).toBeNull();
    expect(st.vocabulary.snippets.get().map((s) => [s.trigger, s.expansion])).toEqual([['my email', 'ann@example.com']]);
    expect(texts('.personal__row .personal__word')).toEqual(['my email']);
  });

  it('does not save while a side is blank', async () => {
    const st = await show(QuickPhrases);
    click(button('Add new phrase'));
    type(dialog()?.querySelector('input') ?? null, 'sig');
    type(dialog()?.querySelector('textarea') ?? null, '   ');
    press(dialog()?.querySelector('textarea') ?? null, { key: 'Enter', ctrlKey: true });
    expect(dialog()).not.toBeNull();
    expect(button('Save').disabled).toBe(true);
    expect(st.vocabulary.snippets.get()).toEqual([]);
  });

  it('editing changes the phrase in place, with "Save changes"', async () => {
    const st = await show(QuickPhrases, { wf_snippets: JSON.stringify([{ id: '1', trigger: 'sig', expansion: 'Best, Ann' }, { id: '2', trigger: 'addr', expansion: 'Main St' }]) });
    click(buttons('Edit')[1]);
    expect(dialog()?.getAttribute('aria-label')).toBe('Edit phrase');
    expect(buttons('Save changes')).toHaveLength(1);
    const input = dialog()?.querySelector('input') ?? null;
    expect((input as HTMLInputElement).value).toBe('sig');
    type(input, 'signature');
    press(input, { key: 'Enter', ctrlKey: true });
    expect(dialog()).toBeNull();
    expect(st.vocabulary.snippets.get()).toEqual([
      { id: '1', trigger: 'signature', expansion: 'Best, Ann' },
      { id: '2', trigger: 'addr', expansion: 'Main St' },
    ]);
  });
});

const DRAFTS = JSON.stringify([
  { id: 'note-1', title: 'Plan', text: 'first line', updatedAt: new Date(NOW - 5 * 60_000).toISOString() },
  { id: 'note-2', title: '', text: '', updatedAt: new Date(NOW - 30_000).toISOString() },
]);

describe('deleting a draft asks first, in place', () => {
  it('in the list: Cancel keeps it, Delete removes only that one', async () => {
    const st = await show(Drafts, { kelvo_notes: DRAFTS });
    expect(texts('.drafts__title')).toEqual(['Untitled', 'Plan']);
    expect(texts('.drafts__time')).toEqual(['Just now', '5 min ago']);
    click(buttons('Delete draft')[1]);
    expect(texts('.personal__confirm button')).toEqual(['Delete', 'Cancel']);
    click(button('Cancel'));
    expect(st.drafts.notes.get()).toHaveLength(2);
    expect(buttons('Delete draft')).toHaveLength(2);
    click(buttons('Delete draft')[1]);
    click(button('Delete'));
    expect(st.drafts.notes.get().map((d) => d.id)).toEqual(['note-2']);
    expect(texts('.drafts__title')).toEqual(['Untitled']);
  });

  it('in an open draft: "Delete this draft?", and deleting goes back to the list', async () => {
    const st = await show(Drafts, { kelvo_notes: DRAFTS });
    click(host.querySelectorAll('.drafts__open')[1]);
    expect((host.querySelector('.drafts__text') as HTMLTextAreaElement).value).toBe('first line');
    expect(host.querySelector('.drafts__status')?.textContent).toBe('2 words');
    click(button('Delete draft'));
    expect(host.querySelector('.personal__confirm')?.textContent).toBe('Delete this draft?DeleteCancel');
    click(button('Cancel'));
    expect(st.drafts.openNoteId.get()).toBe('note-1');
    click(button('Delete draft'));
    click(button('Delete'));
    expect(st.drafts.notes.get().map((d) => d.id)).toEqual(['note-2']);
    expect(st.drafts.openNoteId.get()).toBeNull();
    expect(host.querySelector('.drafts__text')).toBeNull();
    expect(texts('.drafts__title')).toEqual(['Untitled']);
  });
});

describe('the new mode dialog', () => {
  const field = (selector: string) => dialog()?.querySelector(selector) ?? null;
  function choose(select: Element | null, value: string) {
    act(() => {
      (select as HTMLSelectElement).value = value;
      select?.dispatchEvent(new Event('change', { bubbles: true }));
    });
  }

  it('keeps what was typed when closed, and starts empty on Professional after a save', async () => {
    const st = await show(RewriteModes);
    click(button('Create new'));
    type(field('input'), 'LinkedIn post');
    click(button('Cancel'));
    click(button('Create your own'));
    expect((field('input') as HTMLInputElement).value).toBe('LinkedIn post');
    expect(button('Save mode').disabled).toBe(true);
    type(field('textarea'), 'Upbeat, a hook first.');
    choose(field('select'), 'casual');
    click(button('Save mode'));
    expect(dialog()).toBeNull();
    expect(st.styles.userTransforms.get().map((m) => [m.name, m.instructions, m.baseStyle])).toEqual([['LinkedIn post', 'Upbeat, a hook first.', 'casual']]);
    click(button('Create new'));
    expect([(field('input') as HTMLInputElement).value, (field('textarea') as HTMLTextAreaElement).value, (field('select') as HTMLSelectElement).value]).toEqual([
      '',
      '',
      'professional',
    ]);
  });
});

describe('importing from the file chooser', () => {
  it('reads the chosen file, shows the message for 3.5 s on the given timers; a second import says what it found', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const timers: Timers = {
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      setInterval: () => 0,
      clearInterval: () => undefined,
    };
    const st = await show(Vocabulary, {}, timers);
    const input = host.querySelector('input[type="file"]') as HTMLInputElement;
    expect(input.accept).toBe('.txt,.csv');
    // Windows-1252 bytes, as a spreadsheet saves them.
    const bytes = new Uint8Array([0x43, 0x61, 0x66, 0xe9, 0x0d, 0x0a, 0x62, 0x74, 0x77, 0x2c, 0x20, 0x62, 0x79, 0x20, 0x74, 0x68, 0x65, 0x20, 0x77, 0x61, 0x79]);
    const file = { name: 'words.csv', size: bytes.length, arrayBuffer: async () => bytes.slice().buffer };
    const choose = async () => {
      Object.defineProperty(input, 'files', { value: [file], configurable: true });
      act(() => void input.dispatchEvent(new Event('change', { bubbles: true })));
      await act(settle);
    };
    await choose();
    expect(st.vocabulary.vocabulary.get()).toEqual(['Kelvo Flow', 'Café', 'btw → by the way']);
    expect(texts('.personal__flash')).toEqual(['Imported 2 words']);
    act(() => void vi.advanceTimersByTime(3499));
    expect(texts('.personal__flash')).toEqual(['Imported 2 words']);
    act(() => void vi.advanceTimersByTime(1));
    expect(texts('.personal__flash')).toEqual([]);
    await choose();
    expect(texts('.personal__flash')).toEqual(['Every word in that file is already saved']);
  });
});
