// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Folder, FolderNote } from '../../data/records';
import type { MainApp } from '../../state/mainApp';
import type { FakeBridge } from '../../testing/fakes';
import { click, drain, mountFoldersScreen, type FoldersScreen } from './testFoldersScreen';

const old: FolderNote = { id: 'entry-1773651600000', timestamp: '09:00', createdAt: '2026-03-16T09:00:00.000Z', rawText: 'old', polishedText: 'Old note', subject: '', priority: 'Normal', completed: false };
const FOLDERS: Folder[] = [
  { id: 'saved-messages', name: 'Saved Messages', description: 'Every dictation', createdAt: '', entries: [] },
  { id: 'work', name: 'Work', description: 'Work tasks', createdAt: '', entries: [old] },
  { id: 'ideas', name: 'Ideas', description: 'Ideas', createdAt: '', entries: [] },
];

let screen: FoldersScreen;
let app: MainApp;
let bridge: FakeBridge;
let host: HTMLElement;

const button = (text: string) => Array.from(host.querySelectorAll('button')).find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text) ?? null;
const type = (el: Element | null, value: string) => {
  const input = el as HTMLInputElement;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), 'value')?.set;
  act(() => {
    setter?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const work = () => app.current().folders.smartFolders.get().find((f) => f.id === 'work') as Folder;

beforeEach(async () => {
  screen = await mountFoldersScreen(FOLDERS);
  ({ app, bridge, host } = screen);
});

afterEach(() => screen.unmount());

describe('the Folders screen', () => {
  it('opens the folder chosen elsewhere (a reminder), and after deleting it shows the folders', async () => {
    expect(button('Past notes')?.getAttribute('aria-selected')).toBe('true');
    act(() => app.current().folders.selectedFolderId.set('work'));
    expect(host.querySelector('.folder-page__title')?.textContent).toBe('Work');
    click(button('Delete folder'));
    click(button('🗑 Delete folder'));
    expect(app.current().folders.smartFolders.get().map((f) => f.id)).toEqual(['saved-messages', 'ideas']);
    expect(host.querySelector('.folder-page')).toBeNull();
    expect(button('Folders')?.getAttribute('aria-selected')).toBe('true');
  });

  it('a refused name says so until the field changes, and nothing is renamed', async () => {
    act(() => app.current().folders.selectedFolderId.set('work'));
    click(button('Rename folder'));
    const field = host.querySelector('input[aria-label="Folder name"]');
    type(field, 'ideas');
    click(button('Rename'));
    await drain();
    expect(host.textContent).toContain('Another folder already has that name.');
    type(field, 'ideas 2');
    expect(host.textContent).not.toContain('Another folder already has that name.');
    expect(bridge.callsOf('rename_smart_folder_doc')).toEqual([]);
    expect(work().name).toBe('Work');
  });

  it('a note spoken into the open folder is announced as added, and Undo takes it out', async () => {
    bridge.answer('stop_native_recording_and_transcribe', () => 'send the invoice on friday');
    act(() => app.current().folders.selectedFolderId.set('work'));
    click(button('Speak a note into Work'));
    expect(bridge.callsOf('main_wants_level')).toEqual([{ on: true }]);
    expect(host.querySelector('.folder-mic--live')).not.toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    click(button('Finish'));
    await drain();
    await drain();
    expect(bridge.callsOf('main_wants_level')).toEqual([{ on: true }, { on: false }]);
    const added = work().entries.find((e) => e.id !== old.id);
    expect(added?.rawText).toBe('send the invoice on friday');
    const notice = host.querySelector('.folder-mic--notice');
    expect(notice?.textContent).toContain('Work');
    expect(notice?.textContent).toMatch(/Added · “Send the invoice on friday/);
    click(button('Undo'));
    expect(work().entries.map((e) => e.id)).toEqual([old.id]);
  });

  it('a cancelled note gives no notice and stops the level feed', async () => {
    act(() => app.current().folders.selectedFolderId.set('work'));
    click(button('Speak a note into Work'));
    click(button('Cancel'));
    await drain();
    expect(host.querySelector('.folder-mic--notice')).toBeNull();
    expect(bridge.callsOf('main_wants_level')).toEqual([{ on: true }, { on: false }]);
    expect(button('Speak a note into Work')).not.toBeNull();
  });

  it('a day cell, then a tag chip, narrow the notes; Clear filters brings them back', async () => {
    const tagged: FolderNote = { ...old, id: 'entry-1773561600000', createdAt: new Date(2026, 2, 15, 9).toISOString(), polishedText: 'Pay the rent', tags: ['money'] };
    const other: FolderNote = { ...old, id: 'entry-1773565200000', createdAt: new Date(2026, 2, 15, 10).toISOString(), polishedText: 'Ring Bo' };
    act(() => app.current().folders.smartFolders.set(FOLDERS.map((f) => (f.id === 'work' ? { ...f, entries: [old, tagged, other] } : f))));
    act(() => app.current().folders.selectedFolderId.set('work'));
    const texts = () => Array.from(host.querySelectorAll('.note-row__text')).map((p) => p.textContent);
    expect(texts()).toHaveLength(3);
    click(host.querySelector('button[aria-label="Sunday 15 March: 2 notes"]'));
    expect(texts()).toEqual(['Ring Bo', 'Pay the rent']);
    expect(host.querySelector('.folder-page__summary')?.textContent).toContain('2 notes');
    click(button('#money'));
    expect(texts()).toEqual(['Pay the rent']);
    click(button('Clear filters'));
    expect(texts()).toHaveLength(3);
    expect(host.querySelector('.folder-page__summary')?.textContent).toBe('3 to do · 0 done');
  });
});
