import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../testing/fakes';
import { createFoldersStore, defaultFolders, type FolderDeps } from './folders';
import { folderDocument } from './folderDocument';
import type { Folder, FolderNote } from './records';
import { testEnv, type TestEnv } from './testEnv';

function deps(patch: Partial<FolderDeps> = {}): FolderDeps {
  return {
    magicText: () => null,
    removeMagicScope: () => undefined,
    effectivePhrases: () => [],
    vocabularyWords: () => [],
    polishVocabulary: () => [],
    folderAiAvailable: () => false,
    showFolder: () => undefined,
    requestSync: () => undefined,
    ...patch,
  };
}

function folder(id: string, name: string, entries: FolderNote[] = []): Folder {
  return { id, name, description: '', createdAt: 'Today', entries };
}

function setUp(folders?: Folder[], patch: Partial<FolderDeps> = {}, env: TestEnv = testEnv()) {
  if (folders) env.storage.setItem('wf_smart_folders_v1', JSON.stringify(folders));
  env.bridge.answer('save_smart_folder_doc', () => '/path');
  const store = createFoldersStore(env, deps(patch));
  return { env, store, names: () => store.smartFolders.get().map((f) => f.name) };
}

afterEach(() => vi.useRealTimers());

describe('filing a folder note', () => {
  it.each([
    // the first folder in list order that passes any test wins: Homework before Work
    ['Homework listed before Work', [folder('saved-messages', 'Saved Messages'), folder('hw', 'Homework'), folder('work', 'Work')], 'work', 'hw'],
    ['an alias of an existing folder', [folder('saved-messages', 'Saved Messages'), folder('is', 'Ideas & Strategy')], 'my ideas folder', 'is'],
    ['a name in another case', defaultFolders(), 'To-Do', 'to-do'],
    // the spoken name contains the folder's name
    ['a longer spoken name', defaultFolders(), 'work stuff', 'work'],
    ['a folder id', [folder('saved-messages', 'Saved Messages'), folder('projects', 'Garten')], 'projects', 'projects'],
  ])('%s', (_what, folders, spoken, expectedId) => {
    const { store } = setUp(folders);
    expect(store.fileNote(spoken, 'raw', 'Polished.').folderId).toBe(expectedId);
    expect(store.smartFolders.get().find((f) => f.id === expectedId)?.entries[0].polishedText).toBe('Polished.');
  });

  it('makes a folder, first in the list, when none matches; a taken id gets the time', () => {
    const { store, env, names } = setUp();
    const first = store.fileNote('shopping', 'buy milk', 'Buy milk.');
    expect(first.folderId).toBe('folder-shopping');
    expect(names()).toEqual(['Shopping', 'Saved Messages', 'Work', 'Ideas', 'To-do']);
    const made = store.smartFolders.get()[0];
    expect(made).toMatchObject({ description: 'Voice-created AI Folder for Shopping', createdAt: '14/03/2026' });
    expect(made.entries[0]).toMatchObject({
      id: `entry-${env.clock.ms}`,
      timestamp: '10:30',
      rawText: 'buy milk',
      subject: 'Action Items & Tasks',
      priority: 'Normal',
      completed: false,
    });

    // "Shopping" is taken by name, so a folder whose slug collides needs another id
    store.smartFolders.set((list) => list.map((f) => (f.id === 'folder-shopping' ? { ...f, name: 'Groceries' } : f)));
    expect(store.createFolder('shopping')).toBe(`folder-shopping-${env.clock.ms.toString(36)}`);
  });

  it('replaces a note with the same polished text and keeps its tick', () => {
    const { store, env } = setUp();
    const { folderId, entryId } = store.fileNote('Work', 'call bob', 'Call Bob.');
    store.toggleFolderEntry(folderId, entryId!);
    env.clock.ms += 60_000;
    store.fileNote('Work', 'call bob again', '  call bob. ', { appName: 'Mail' });
    const notes = store.smartFolders.get().find((f) => f.id === 'work')!.entries;
    expect(notes).toHaveLength(1);
    expect(notes[0]).toMatchObject({ completed: true, rawText: 'call bob again', polishedText: 'call bob.', appName: 'Mail', timestamp: '10:31' });
  });

  it('files nothing for blank raw text but still finds the folder; keeps only valid smart fields', () => {
    const { store } = setUp();
    expect(store.fileNote('Ideas', '   ', 'x')).toEqual({ folderId: 'ideas', entryId: null });
    store.fileNote('Ideas', 'raw', 'text', {
      entryId: 'entry-1',
      smart: { tags: ['call', 'bogus', 'idea', 'money', 'task', 'decision'], people: [' Ann ', 'Ann', 'Bo', '', 7], when: { date: '2026-03-15', time: '', text: 'tomorrow' } },
    });
    expect(store.smartFolders.get().find((f) => f.id === 'ideas')!.entries[0]).toMatchObject({
      id: 'entry-1',
      tags: ['call', 'idea', 'money', 'task'],
      people: ['Ann', 'Bo'],
      when: { date: '2026-03-15', time: '', text: 'tomorrow' },
    });
  });

  it('writes the folder document after filing, with the account e-mail as the space', () => {
    const { store, env } = setUp(undefined, {}, testEnv({ spaceId: 'acct:u1', spaceEmail: 'a@b.c' }));
    store.fileNote('Work', 'r', 'Send the deck.');
    const [call] = env.bridge.callsOf('save_smart_folder_doc');
    expect(call.folderName).toBe('Work');
    expect(call.space).toBe('a@b.c');
    expect(call.markdownContent).toContain('**Send the deck.**');
    // and the list lives under the account's key
    expect(env.storage.json('wf_smart_folders_v1@acct:u1')).toHaveLength(4);
    expect(env.storage.getItem('wf_smart_folders_v1')).toBeNull();
  });

  it('sends the writes of one document one after another, so the newest text is the one left on disk', async () => {
    const { store, env } = setUp();
    // The core answers each write when the test says, as a busy worker pool would.
    const pending: Array<() => void> = [];
    env.bridge.answer('save_smart_folder_doc', () => new Promise((resolve) => pending.push(() => resolve('/path'))));
    store.fileNote('Work', 'a', 'First.', { entryId: 'e1' });
    store.fileNote('Work', 'a', 'Second.', { entryId: 'e1' });
    store.fileNote('Ideas', 'b', 'Elsewhere.');
    await settle();
    const sent = () => env.bridge.callsOf('save_smart_folder_doc').map((c) => [c.folderName, String(c.markdownContent).includes('Second.')]);
    // Another folder's document does not wait.
    expect(sent()).toEqual([['Work', false], ['Ideas', false]]);
    pending.shift()!();
    await settle();
    expect(sent()).toEqual([['Work', false], ['Ideas', false], ['Work', true]]);
    // A write the core refuses does not hold the next one back.
    env.bridge.answer('save_smart_folder_doc', () => Promise.reject('io_error: disk full'));
    store.fileNote('Ideas', 'c', 'Third.');
    pending.shift()!();
    store.fileNote('Ideas', 'd', 'Fourth.');
    await settle();
    expect(env.bridge.callsOf('save_smart_folder_doc').map((c) => c.folderName)).toEqual(['Work', 'Ideas', 'Work', 'Ideas', 'Ideas']);
  });

  it('trashes or renames a folder only after its document was written, so it is not written again afterwards', async () => {
    const { store, env } = setUp();
    const pending: Array<() => void> = [];
    env.bridge.answer('save_smart_folder_doc', () => new Promise((resolve) => pending.push(() => resolve('/path'))));
    env.bridge.answer('trash_smart_folder_doc', () => null);
    env.bridge.answer('rename_smart_folder_doc', () => null);
    store.fileNote('Work', 'a', 'A.');
    store.deleteFolder('work');
    store.fileNote('Ideas', 'b', 'B.');
    const renaming = store.renameFolder('ideas', 'Thoughts');
    await settle();
    expect(env.bridge.callsOf('trash_smart_folder_doc')).toEqual([]);
    expect(env.bridge.callsOf('rename_smart_folder_doc')).toEqual([]);
    pending.shift()!();
    pending.shift()!();
    await renaming;
    expect(env.bridge.callsOf('trash_smart_folder_doc')).toEqual([{ folderName: 'Work', space: null }]);
    expect(env.bridge.callsOf('rename_smart_folder_doc')).toEqual([{ oldName: 'Ideas', newName: 'Thoughts', space: null }]);
  });
});

describe('renaming, deleting and flags', () => {
  it.each([
    ['saved-messages', 'Inbox', false],
    ['nope', 'Inbox', false],
    ['ideas', '   ', false],
    ['ideas', 'work', false],
    ['ideas', ' Ideas ', true],
  ])('rename %s to %j answers %s without asking the core', async (id, name, result) => {
    const { store, env, names } = setUp();
    expect(await store.renameFolder(id, name)).toBe(result);
    expect(env.bridge.callsOf('rename_smart_folder_doc')).toEqual([]);
    expect(names()).toEqual(['Saved Messages', 'Work', 'Ideas', 'To-do']);
  });

  it('renames after the core settles, even when it fails, then writes the document under the new name', async () => {
    const { store, env } = setUp();
    const id = store.createFolder('garden')!;
    let settleRename: (v: null) => void = () => undefined;
    env.bridge.answer('rename_smart_folder_doc', () => new Promise((resolve) => (settleRename = resolve)));
    const renaming = store.renameFolder(id, 'x'.repeat(50));
    await settle();
    expect(store.smartFolders.get()[0].name).toBe('Garden');
    settleRename(null);
    expect(await renaming).toBe(true);
    const renamed = store.smartFolders.get()[0];
    expect(renamed).toMatchObject({ name: 'x'.repeat(40), description: `Voice-created AI Folder for ${'x'.repeat(40)}` });
    expect(env.bridge.callsOf('rename_smart_folder_doc')).toEqual([{ oldName: 'Garden', newName: 'x'.repeat(40), space: null }]);
    expect(env.bridge.callsOf('save_smart_folder_doc').slice(-1)[0]?.folderName).toBe('x'.repeat(40));

    env.bridge.answers.delete('rename_smart_folder_doc');
    expect(await store.renameFolder('ideas', 'Thoughts')).toBe(true);
    expect(store.smartFolders.get().find((f) => f.id === 'ideas')).toMatchObject({ name: 'Thoughts', description: 'Ideas to come back to' });
  });

  it('deleting Saved Messages empties it; deleting another trashes its document and its AI Magic', () => {
    const removed: string[] = [];
    const { store, env, names } = setUp(undefined, { removeMagicScope: (id) => removed.push(id) });
    store.fileNote('Saved Messages', 'a', 'A.');
    store.selectedFolderId.set('work');
    store.deleteFolder('saved-messages');
    store.deleteFolder('work');
    expect(names()).toEqual(['Saved Messages', 'Ideas', 'To-do']);
    expect(store.smartFolders.get()[0].entries).toEqual([]);
    expect(store.selectedFolderId.get()).toBeNull();
    expect(env.bridge.callsOf('trash_smart_folder_doc')).toEqual([{ folderName: 'Work', space: null }]);
    expect(removed).toEqual(['saved-messages', 'work']);
  });

  it('note flags change the note and rewrite the document; folder pin and sync do not', async () => {
    const syncs: number[] = [];
    const { store, env } = setUp(undefined, { requestSync: (ms) => syncs.push(ms) });
    const { entryId } = store.fileNote('Work', 'a', 'A.', { entryId: 'e1' });
    const writes = () => env.bridge.callsOf('save_smart_folder_doc').length;
    const before = writes();
    store.setNoteRemind('work', entryId!, false);
    expect(store.smartFolders.get()[1].entries[0].remindOff).toBe(true);
    store.setNoteWhen('work', 'e1', { date: '2026-03-20', time: '09:00', text: 'Friday' });
    expect(store.smartFolders.get()[1].entries[0]).toMatchObject({ when: { date: '2026-03-20', time: '09:00' } });
    expect(store.smartFolders.get()[1].entries[0].remindOff).toBeUndefined();
    store.setNotePinned('work', 'e1', true);
    store.deleteFolderEntry('work', 'e1');
    await settle();
    expect(writes()).toBe(before + 4);
    store.setFolderPinned('work', true);
    store.setFolderSync('work', true);
    await settle();
    expect(writes()).toBe(before + 4);
    expect(store.smartFolders.get()[1]).toMatchObject({ pinned: true, sync: true, entries: [] });
    expect(syncs).toEqual([300]);
  });

  it('smart fields land on existing notes in one checked change; a note keeps its own when', async () => {
    const { store, env } = setUp();
    store.fileNote('Work', 'a', 'A.', { entryId: 'e1' });
    store.fileNote('Work', 'b', 'B.', { entryId: 'e2' });
    store.setNoteWhen('work', 'e2', { date: '2026-03-20', time: '', text: 'Friday' });
    await settle();
    const writes = () => env.bridge.callsOf('save_smart_folder_doc').length;
    const before = writes();
    const changed = store.setNotesSmartFields('work', [
      { entryId: 'e1', smart: { tags: ['call', 'urgent', 'call', 'task', 'idea', 'money', 'meeting'], people: [' Ana ', 'Ana', 7], when: { date: '2026-03-21', time: '09:00', text: 'Sat' } } },
      { entryId: 'e2', smart: { tags: ['deadline'] } },
      { entryId: 'gone', smart: { tags: ['idea'] } },
    ]);
    await settle();
    expect(changed).toBe(2);
    expect(writes()).toBe(before + 1);
    const [e2, e1] = store.smartFolders.get()[1].entries;
    expect(e1).toMatchObject({ tags: ['call', 'task', 'idea', 'money'], people: ['Ana'], when: { date: '2026-03-21', time: '09:00', text: 'Sat' } });
    expect(e2).toMatchObject({ tags: ['deadline'], when: { date: '2026-03-20', time: '', text: 'Friday' } });
    expect(store.setNotesSmartFields('work', [{ entryId: 'gone', smart: { tags: ['idea'] } }])).toBe(0);
    expect(store.setNotesSmartFields('nowhere', [{ entryId: 'e1', smart: { tags: ['idea'] } }])).toBe(0);
    await settle();
    expect(writes()).toBe(before + 1);
  });

  it('replacing the list writes changed folders and trashes removed ones', () => {
    const { store, env } = setUp();
    const list = store.smartFolders.get();
    store.selectedFolderId.set('to-do');
    store.replaceFolders([list[0], list[1], { ...list[2], entries: [{ id: 'sync-1', timestamp: '09:00', createdAt: '', rawText: 'x', polishedText: 'X', subject: '', priority: 'Normal', completed: false }] }]);
    expect(env.bridge.callsOf('save_smart_folder_doc').map((c) => c.folderName)).toEqual(['Ideas']);
    expect(env.bridge.callsOf('trash_smart_folder_doc')).toEqual([{ folderName: 'To-do', space: null }]);
    expect(store.selectedFolderId.get()).toBeNull();
  });
});

describe('typed notes', () => {
  it('files the cleaned text at once, then the tidied text from the engine under the same id', async () => {
    const { store, env } = setUp(undefined, {
      effectivePhrases: () => [{ trigger: 'asap', expansion: 'as soon as possible' }],
      folderAiAvailable: () => true,
      polishVocabulary: () => ['Kelvo Flow'],
    });
    let answer: (v: unknown) => void = () => undefined;
    env.bridge.answer('kelvo_polish', () => new Promise((resolve) => (answer = resolve)));
    const adding = store.addNoteToFolder('work', '  um send it asap ');
    const note = () => store.smartFolders.get().find((f) => f.id === 'work')!.entries[0];
    expect(note()).toMatchObject({ rawText: 'um send it asap', polishedText: 'Send it as soon as possible.' });
    const request = env.bridge.callsOf('kelvo_polish')[0];
    expect(request).toMatchObject({ transcript: 'um send it as soon as possible', mode: 'assistant', appKind: 'notes', folders: ['Work'], vocabulary: ['Kelvo Flow'], tags: true, style: 'professional' });
    expect(String(request.now)).toMatch(/^Saturday 14 March 2026, 10:30 \(.+\)$/);
    answer({ text: 'Send it now.', folder_content: '', tags: ['task'], people: [], when: null });
    await adding;
    expect(store.smartFolders.get().find((f) => f.id === 'work')!.entries).toHaveLength(1);
    expect(note()).toMatchObject({ polishedText: 'Send it now.', tags: ['task'], id: `entry-${env.clock.ms}` });
  });

  it('keeps the local note when the engine fails, is too slow, or the note was deleted meanwhile', async () => {
    vi.useFakeTimers();
    const { store, env } = setUp();
    await store.addNoteToFolder('work', 'first');
    expect(env.logged).toEqual(['typed note not tidied: not_available: kelvo_polish is not built yet']);

    env.bridge.answer('kelvo_polish', () => new Promise(() => undefined));
    env.clock.ms += 1;
    const slow = store.addNoteToFolder('work', 'second');
    await vi.advanceTimersByTimeAsync(45_000);
    await slow;
    expect(env.logged[1]).toMatch(/^typed note not tidied: no_internet/);

    let answer: (v: unknown) => void = () => undefined;
    env.bridge.answer('kelvo_polish', () => new Promise((resolve) => (answer = resolve)));
    env.clock.ms += 1;
    const gone = store.addNoteToFolder('work', 'third');
    store.deleteFolderEntry('work', `entry-${env.clock.ms}`);
    answer({ text: 'Third.', folder_content: '' });
    await gone;
    expect(store.smartFolders.get().find((f) => f.id === 'work')!.entries.map((n) => n.polishedText)).toEqual(['Second.', 'First.']);
  });
});

describe('the folder document', () => {
  const now = new Date(2026, 2, 14, 10, 30).getTime();
  const note = (patch: Partial<FolderNote>): FolderNote => ({
    id: 'entry-1', timestamp: '08:15', createdAt: '', rawText: '', polishedText: '', subject: 'S', priority: 'Normal', completed: false, ...patch,
  });

  it('groups notes by subject in order of first appearance, with box, flag and time', () => {
    const doc = folderDocument(
      {
        ...folder('work', 'Work'),
        description: 'Work tasks',
        entries: [
          note({ polishedText: 'Fix bug', subject: 'App Development & Product', priority: 'High', createdAt: new Date(2026, 2, 14, 9, 5).toISOString() }),
          note({ polishedText: 'Call Bob', subject: 'Meetings & Communications', completed: true, createdAt: new Date(2026, 2, 3, 17, 40).toISOString() }),
          note({ polishedText: 'Old one', subject: 'App Development & Product', id: 'sync-x' }),
          note({ polishedText: 'From sync', subject: '', id: 'entry-1767225600000' }),
        ],
      },
      { now, magicText: '- [ ] Ship it (#1)', platform: { os: 'macos', dictationKey: 'fn' }, locale: 'en-GB' },
    );
    expect(doc.split('\n')).toEqual([
      '# 📁 Work',
      '> Work tasks',
      '> **Total Notes:** 4 • **Last Updated:** 14/03/2026, 10:30:00',
      '',
      '## ✨ AI Magic',
      '- [ ] Ship it (#1)',
      '',
      '## 📌 App Development & Product (2)',
      '- [ ] 🔥 **[HIGH]** **Fix bug** _(Today 09:05)_',
      '- [ ] **Old one** _(08:15)_',
      '',
      '## 📌 Meetings & Communications (1)',
      '- [x] **Call Bob** _(3 Mar, 17:40)_',
      '',
      '## 📌  (1)',
      `- [ ] **From sync** _(1 Jan, ${new Date(1767225600000).toTimeString().slice(0, 5)})_`,
      '',
    ]);
  });

  it.each([
    [{ os: 'macos', dictationKey: 'fn' } as const, 'Hold **Fn** and say'],
    [{ os: 'linux', dictationKey: 'Right Ctrl' } as const, 'Hold **Right Ctrl** and say'],
  ])('an empty folder ends with the hint for %j', (platform, hold) => {
    const lines = folderDocument(folder('x', 'Garden'), { now, platform, locale: 'en-GB' }).split('\n');
    expect(lines).toHaveLength(5);
    expect(lines[1]).toBe('> AI-Organized Voice Folder managed by Kelvo Flow');
    expect(lines[4]).toBe(`_No notes in this folder yet. ${hold}: "Please add this into Garden folder..."_`);
  });
});

describe('showing a folder in the file manager', () => {
  it.each([
    ['shown', () => null, []],
    ['refused', () => Promise.reject('not_found: no such folder'), ['folder not shown in the file manager: not_found: no such folder']],
  ])('%s', async (_label, answer, logged) => {
    const { env, store } = setUp(undefined, {}, testEnv({ spaceEmail: 'ann@example.com' }));
    env.bridge.answer('open_smart_folder_in_finder', answer);
    await store.openFolderInFinder('Work');
    expect(env.bridge.callsOf('open_smart_folder_in_finder')).toEqual([{ folderName: 'Work', space: 'ann@example.com' }]);
    expect(env.logged).toEqual(logged);
  });
});
