// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Folder, FolderNote } from '../../data/records';
import { MACOS_FACTS, platformStore } from '../../platform/wording';
import type { MainApp } from '../../state/mainApp';
import type { FakeBridge } from '../../testing/fakes';
import { click, drain, mountFoldersScreen, type FoldersScreen } from '../folders/testFoldersScreen';

// Three days old: "Today" and nothing else is empty.
const older = (id: string, text: string, patch: Partial<FolderNote> = {}): FolderNote => ({
  id, timestamp: '09:00', createdAt: '2026-03-13T09:00:00.000Z', rawText: text, polishedText: text, subject: '', priority: 'Normal', completed: false, ...patch,
});
const FOLDERS: Folder[] = [
  { id: 'saved-messages', name: 'Saved Messages', description: '', createdAt: '', entries: [] },
  { id: 'work', name: 'Work', description: '', createdAt: '', entries: [older('n1', 'Call the bank'), older('n2', 'Pay rent', { priority: 'High' })] },
];

let screen: FoldersScreen;
let app: MainApp;
let bridge: FakeBridge;

const buttons = () => Array.from(document.querySelectorAll('button'));
const button = (text: string) => buttons().find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text) ?? null;
const radio = (label: string) => Array.from(document.querySelectorAll('label')).find((l) => l.textContent?.startsWith(label))?.querySelector('input') ?? null;
const text = () => document.body.textContent ?? '';

beforeEach(async () => {
  screen = await mountFoldersScreen(FOLDERS);
  ({ app, bridge } = screen);
});

afterEach(() => screen.unmount());

describe('the AI Magic panel', () => {
  it('offers no run for an empty period, then ticks a task through its notes and files the finished list', async () => {
    bridge.answer('kelvo_organise', () => '## Money\n- [ ] Sort the bank out (#1, #2)');
    click(document.querySelector('.magic-launcher'));
    expect(radio('Today · 0')).not.toBeNull();
    expect(radio('7 days · 2')?.checked).toBe(true);
    click(radio('Today · 0'));
    expect(button('No notes in this period')?.disabled).toBe(true);
    click(radio('All · 2'));
    click(button('Organise with the Kelvo Engine'));
    await drain();
    expect(button('Organise with the Kelvo Engine')).toBeNull();
    expect(text()).toContain('0 of 1 task done');
    expect(text()).toContain('All · 2 notes · Just now · Kelvo Engine');

    const box = document.querySelector<HTMLInputElement>('input[aria-label="Not done"]');
    click(box);
    expect(work().entries.every((n) => n.completed)).toBe(true);
    expect(text()).toContain('All done. Moving it to AI Magic history…');
    // A note unticked in the folder unticks the task on screen.
    act(() => app.current().folders.toggleFolderEntry('work', 'n2'));
    expect(document.querySelector('input[aria-label="Not done"]')).not.toBeNull();
    act(() => app.current().folders.toggleFolderEntry('work', 'n2'));

    await act(async () => {
      await vi.advanceTimersByTimeAsync(2500);
    });
    expect(app.current().magic.results.get()['*']).toBeUndefined();
    click(button('Open AI Magic history'));
    expect(text()).toContain('All · All done');
  });

  it('takes a spoken instruction after what was typed, and runs with it', async () => {
    bridge.answer('start_native_recording', () => null).answer('voice_state', () => null).answer('stop_native_recording_and_transcribe', () => 'only the urgent ones');
    bridge.answer('kelvo_organise', () => '- [ ] x (#1)');
    click(document.querySelector('.magic-launcher'));
    click(button('To-do list'));
    click(button('Speak your instruction'));
    expect(text()).toContain("Listening… click the mic when you're done");
    click(button('Stop'));
    await drain();
    click(button('Organise with the Kelvo Engine'));
    await drain();
    const call = bridge.calls.find((c) => c.cmd === 'kelvo_organise');
    expect(call?.args.instruction).toBe('Turn my notes into a to-do list, most important first. Only the urgent ones.');
  });

  it.each([
    [MACOS_FACTS, 'No internet connection. Check it and try again. The task list below is a basic summary made on this Mac.'],
    [{ os: 'linux', dictationKey: 'Right Ctrl' } as const, 'No internet connection. Check it and try again. The task list below is a basic summary made on this computer.'],
  ])('a run without internet shows the failed card over a basic summary (%o)', async (facts, line) => {
    act(() => platformStore.set(facts));
    bridge.answer('kelvo_organise', () => {
      throw 'no_internet: offline';
    });
    click(document.querySelector('.magic-launcher'));
    click(button('Organise with the Kelvo Engine'));
    await drain();
    expect(text()).toContain('AI Magic didn’t finish');
    expect(text()).toContain(line);
    expect(button('Try again')).not.toBeNull();
    click(button('Open AI Magic history'));
    expect(text()).toContain('0 of 2 tasks done');
    click(button('Close'));
    expect(text()).not.toContain('AI Magic didn’t finish');
    expect(document.querySelector('input[aria-label="Not done"]')?.parentElement?.textContent).toContain('Urgent:');
  });
});

describe('asking a folder', () => {
  it('sends on Enter, numbers the cited notes once and offers every note when nothing was found', async () => {
    act(() => app.current().settings.folderAiAvailable.set(true));
    act(() => app.current().folders.selectedFolderId.set('work'));
    expect(document.querySelector('.magic-launcher')).toBeNull();
    expect(text()).toContain('Looks through this folder. Filter first to ask about fewer notes.');
    bridge.answer('kelvo_folder_ai', (args) => {
      const { task } = args as { task: string };
      if (task === 'find') return null;
      return { text: '- Rent is due *(#2, #2)* and (#99)\nAsk **Ana** (#1)', refs: [2, 2, 99, 1], found: false };
    });
    const box = document.querySelector('textarea[placeholder="Ask your folder…"]') as HTMLTextAreaElement;
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')?.set;
    act(() => {
      setter?.call(box, 'what is due?');
      box.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => {
      box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await drain();
    expect(text()).toContain('“what is due?”');
    expect(buttons().filter((b) => b.getAttribute('aria-label')?.startsWith('Show note')).map((b) => b.getAttribute('aria-label'))).toEqual(['Show note 1', 'Show note 2']);
    expect(document.querySelectorAll('.ask-card__notes li')).toHaveLength(2);
    expect(document.querySelector('.ask-card__notes li')?.textContent).toContain('Call the bank');
    click(button('Search all notes'));
    await drain();
    const asks = bridge.calls.filter((c) => c.cmd === 'kelvo_folder_ai').map((c) => (c.args as { task: string }).task);
    expect(asks).toEqual(['find', 'ask', 'ask']);
    click(button('Close'));
    expect(text()).not.toContain('“what is due?”');
  });

  it('writes a weekly briefing and sends a dated task to Coming up once', async () => {
    act(() => app.current().settings.folderAiAvailable.set(true));
    act(() => app.current().folders.selectedFolderId.set('work'));
    bridge.answer('kelvo_folder_ai', () => ({ briefing: { summary: 'Two things', open_tasks: [{ text: 'Pay rent', who: 'Me', due: '2026-03-20', refs: [1] }] } }));
    click(button('Weekly briefing'));
    await drain();
    expect(text()).toContain('Two things');
    expect(text()).toContain('Pay rent Me · 2026-03-20');
    click(button('Add to Coming up'));
    expect(button('Add to Coming up')?.disabled).toBe(true);
    expect(work().entries.find((n) => n.id === 'n2')?.when).toEqual({ date: '2026-03-20', time: '', text: 'Pay rent' });
  });
});

describe('smart tags', () => {
  it('offers tags while a note of the page has none, tags the folder notes and offers them no more', async () => {
    act(() => app.current().settings.folderAiAvailable.set(true));
    act(() => app.current().folders.selectedFolderId.set('work'));
    let release!: (v: unknown) => void;
    bridge.answer('kelvo_folder_ai', () => new Promise((r) => (release = r)));
    click(button('Smart tags'));
    await drain();
    expect(text()).toContain('Tagging 2 notes…');
    const sent = bridge.calls.filter((c) => c.cmd === 'kelvo_folder_ai').map((c) => c.args as { task: string; request: { notes: { text: string }[] } });
    expect(sent.map((c) => [c.task, c.request.notes.map((n) => n.text)])).toEqual([['tag', ['Pay rent', 'Call the bank']]]);
    release({ tags: [{ ref: 2, tags: ['call'] }, { ref: 1, tags: ['money'], people: ['Landlord'] }] });
    await drain();
    expect(text()).toContain('Smart tags added to 2 notes.');
    expect(work().entries.map((n) => n.tags)).toEqual([['call'], ['money']]);
    expect(button('Smart tags')).toBeNull();
    click(button('Close'));
    expect(text()).not.toContain('Smart tags added');
  });
});

describe('writing from notes', () => {
  it('turns the rows into check boxes, writes from the picked ones and saves the writing once', async () => {
    act(() => app.current().settings.folderAiAvailable.set(true));
    act(() => app.current().folders.selectedFolderId.set('work'));
    expect(document.querySelector('input[aria-label="Use this note"]')).toBeNull();
    click(button('Write from notes'));
    expect(text()).toContain('Tap the notes to use');
    expect(button('Write it')?.disabled).toBe(true);
    const picks = () => Array.from(document.querySelectorAll<HTMLInputElement>('input[aria-label="Use this note"]'));
    expect(picks()).toHaveLength(2);
    expect(document.querySelector('[aria-label="Mark as done"]')).toBeNull();
    click(picks().find((p) => p.closest('li')?.textContent?.includes('Pay rent')));
    expect(text()).toContain('1 note picked');
    click(buttons().find((b) => b.textContent === 'Report'));
    bridge.answer('kelvo_folder_ai', () => ({ format: 'report', title: 'Rent', text: '- [x] Paid (#1)\n- [ ] Receipt' }));
    click(button('Write it'));
    await drain();
    const sent = bridge.calls.filter((c) => c.cmd === 'kelvo_folder_ai').map((c) => c.args as { task: string; request: { format: string; notes: { text: string }[] } });
    expect(sent.map((c) => [c.task, c.request.format, c.request.notes.map((n) => n.text)])).toEqual([['write', 'report', ['Pay rent']]]);
    expect(picks()).toHaveLength(0);
    const dialog = document.querySelector('[role="dialog"]');
    expect(dialog?.textContent).toContain('From 1 note');
    expect(dialog?.textContent).toContain('Title Rent');
    expect(Array.from(dialog?.querySelectorAll<HTMLInputElement>('input[type="checkbox"]') ?? []).map((b) => [b.checked, b.disabled])).toEqual([[true, true], [false, true]]);
    click(button('Save as a note'));
    expect(button('Saved in this folder')?.disabled).toBe(true);
    expect(work().entries.filter((n) => n.appName === 'AI Magic').map((n) => n.rawText)).toEqual(['Rent\n\n☑ Paid\n☐ Receipt']);
  });
});

const work = () => app.current().folders.smartFolders.get().find((f) => f.id === 'work') as Folder;
