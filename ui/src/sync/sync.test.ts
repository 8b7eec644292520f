import { describe, expect, it } from 'vitest';
import type { Folder, FolderNote } from '../data/records';
import { applyPulled, applyPushAnswer, folderSlug, type ApplyContext } from './apply';
import { computeChanges, giveIds, noteData, noteDataHash, pendingCounts, type NoteData } from './changes';
import { contentHash, fieldFingerprints } from './hash';
import { problemOf, sizeText, statusLine, type StatusLineInput } from './status';
import { emptySyncState, checkSyncState, type SyncState } from './syncState';
import { switchOnStep, syncRowView, syncTexts } from './wording';

const NOW = new Date(2026, 2, 14, 10, 30).getTime();
const FID = 'f0000000-0000-4000-8000-000000000001';
const OTHER = 'f0000000-0000-4000-8000-000000000002';

function note(id: string, text: string, patch: Partial<FolderNote> = {}): FolderNote {
  return {
    id: `entry-${id}`,
    timestamp: '09:00',
    createdAt: '2026-03-14T09:00:00.000Z',
    rawText: `raw ${text}`,
    polishedText: text,
    subject: 'Work',
    priority: 'Normal',
    completed: false,
    syncId: `n-${id}`,
    ...patch,
  };
}

function folder(id: string, entries: FolderNote[], patch: Partial<Folder> = {}): Folder {
  return { id, name: id[0].toUpperCase() + id.slice(1), description: '', createdAt: 'Today', entries, sync: true, syncId: FID, ...patch };
}

let counter = 0;
const ctx = (): ApplyContext => ({
  now: NOW,
  uuid: () => `u-${++counter}`,
  suffix: () => 'abcde',
  machine: 'Mac',
  locale: 'en-GB',
});

// The state after everything in `folders` was pushed and accepted at revision 1.
function exchanged(folders: Folder[], state: SyncState = emptySyncState()): SyncState {
  const sent = computeChanges(folders, state, NOW, Infinity);
  const answer = { accepted: sent.map((s) => ({ id: s.change.id, rev: 1 })) };
  return applyPushAnswer(folders, state, sent, answer, ctx()).state;
}

const serverNote = (id: string, rev: number, data: Partial<NoteData>, base: FolderNote, folderId = FID) => ({
  kind: 'note',
  id,
  rev,
  data: { ...noteData(base, folderId, NOW), ...data },
});

describe('content hashes and fingerprints', () => {
  it.each([
    ['a', 'r37wmi.3'],
    [null, 'x0xxgk.4'],
    [{ x: 1 }, '1q72gt2.7'],
    ['é', 'mbs4qa.3'],
  ])('hash of %j is %s', (value, hash) => {
    expect(contentHash(value)).toBe(hash);
  });

  it('gives seven fingerprints in field order, "null" for a field that is absent', () => {
    const prints = fieldFingerprints({ text: 'a', done: false }).split(',');
    expect(prints).toHaveLength(7);
    expect(prints[0]).toBe('r37wmi');
    expect(prints.slice(2)).toEqual(['null', 'null', 'null', 'null', 'null']);
  });
});

describe('note data sent', () => {
  it.each([
    ['polished text and parsed times', {}, { text: 'Call Anna', created_at: '2026-03-14T09:00:00.000Z', edited_at: '2026-03-14T09:00:00.000Z' }],
    ['raw text when nothing is polished', { polishedText: '' }, { text: 'raw Call Anna' }],
    ['creation from the id when createdAt does not parse', { createdAt: 'Today', id: 'entry-1767225600000' }, { created_at: '2026-01-01T00:00:00.000Z' }],
    ['now when neither gives a time', { createdAt: '', id: 'entry-x' }, { created_at: new Date(NOW).toISOString() }],
    ['edited time when it parses', { editedAt: '2026-03-14T10:00:00.000Z' }, { edited_at: '2026-03-14T10:00:00.000Z' }],
    ['text, tags and people capped', { polishedText: 'x'.repeat(9000), tags: Array(12).fill('task'), people: Array(7).fill('Ann') }, { text: 'x'.repeat(8000) }],
  ])('%s', (_label, patch, expected) => {
    const data = noteData(note('1', 'Call Anna', patch), FID.toUpperCase(), NOW);
    expect(data).toMatchObject({ folder_id: FID, ...expected });
    expect(data.tags.length).toBeLessThanOrEqual(10);
    expect(data.people.length).toBeLessThanOrEqual(5);
    expect(data).not.toHaveProperty('subject');
    expect(JSON.stringify(data)).not.toContain('raw Call Anna'.repeat(2));
  });
});

describe('changes to send', () => {
  const base = () => [folder('work', [note('1', 'One'), note('2', 'Two')])];

  it('sends a new folder and its notes as new, folders first, and nothing once exchanged', () => {
    const list = base();
    const changes = computeChanges(list, emptySyncState(), NOW).map((c) => [c.change.kind, c.change.id, c.change.base_rev]);
    expect(changes).toEqual([['folder', FID, null], ['note', 'n-1', null], ['note', 'n-2', null]]);
    expect(computeChanges(list, exchanged(list), NOW)).toEqual([]);
  });

  it.each<[string, (l: Folder[]) => Folder[], Array<[string, string, boolean]>]>([
    ['a ticked note', (l) => [{ ...l[0], entries: [{ ...l[0].entries[0], completed: true }, l[0].entries[1]] }], [['note', 'n-1', false]]],
    ['a deleted note', (l) => [{ ...l[0], entries: [l[0].entries[1]] }], [['note', 'n-1', true]]],
    ['a renamed folder', (l) => [{ ...l[0], name: 'Job' }], [['folder', FID, false]]],
    ['a note moved to another synced folder', (l) => [{ ...l[0], entries: [l[0].entries[1]] }, folder('home', [l[0].entries[0]], { syncId: OTHER })], [['folder', OTHER, false], ['note', 'n-1', false]]],
    ['a note emptied: not sent, so it reads as deleted', (l) => [{ ...l[0], entries: [{ ...l[0].entries[0], polishedText: ' ', rawText: '' }, l[0].entries[1]] }], [['note', 'n-1', true]]],
    ['a deleted folder, its notes leaving with it', () => [], [['folder', FID, true]]],
  ])('%s', (_label, edit, expected) => {
    const list = base();
    const state = exchanged(list);
    const out = computeChanges(edit(list), state, NOW).map((c) => [c.change.kind, c.change.id, c.change.deleted === true]);
    expect(out).toEqual(expected);
  });

  it('switching sync off sends one "unsync" change and no deletions; its answer forgets the notes', () => {
    const list = base();
    const state = exchanged(list);
    const off = [{ ...list[0], sync: false }];
    const sent = computeChanges(off, state, NOW);
    expect(sent.map((s) => s.change)).toEqual([{ kind: 'folder', id: FID, base_rev: 1, data: { name: 'Work', pinned: false, order: 0, sync: false } }]);
    const after = applyPushAnswer(off, state, sent, { accepted: [{ id: FID, rev: 2 }] }, ctx()).state;
    expect(after.known).toEqual({});
    expect(computeChanges(off, after, NOW)).toEqual([]);
  });

  it('sends at most 200: 250 changed notes go as 200 then 50', () => {
    let state = exchanged([folder('work', [])]);
    const list = [folder('work', Array.from({ length: 250 }, (_, i) => note(String(i), `Note ${i}`)))];
    const first = computeChanges(list, state, NOW);
    expect(first).toHaveLength(200);
    state = applyPushAnswer(list, state, first, { accepted: first.map((s) => ({ id: s.change.id, rev: 1 })) }, ctx()).state;
    expect(computeChanges(list, state, NOW)).toHaveLength(50);
  });

  it('gives ids to a syncing folder and its notes only, and counts what waits per folder', () => {
    const list = [folder('work', [note('1', 'One', { syncId: undefined }), note('2', ' ', { syncId: undefined })], { syncId: undefined }), folder('home', [note('3', 'x', { syncId: undefined })], { sync: false, syncId: undefined })];
    expect(pendingCounts(list, emptySyncState(), NOW)).toEqual({ work: 2 });
    const ids = ['a', 'b', 'c'];
    const given = giveIds(list, () => ids.shift() as string);
    expect([given[0].syncId, ...given[0].entries.map((n) => n.syncId), given[1].syncId]).toEqual(['a', 'b', 'c', undefined]);
    expect(giveIds(given, () => 'never')).toBe(given);
  });
});

describe('merging a note changed on both sides', () => {
  function setUp() {
    const list = [folder('work', [note('1', 'Buy milk')])];
    return { list, state: exchanged(list) };
  }

  it('text edited here, ticked off elsewhere: this text, completed, no copy', () => {
    const { list, state } = setUp();
    const edited = [{ ...list[0], entries: [{ ...list[0].entries[0], polishedText: 'Buy oat milk' }] }];
    const out = applyPulled(edited, state, [serverNote('n-1', 2, { done: true }, list[0].entries[0])], ctx());
    expect(out.folders[0].entries).toHaveLength(1);
    expect(out.folders[0].entries[0]).toMatchObject({ polishedText: 'Buy oat milk', completed: true, id: 'entry-1', subject: 'Work' });
    expect(out.state.known['n-1'].rev).toBe(2);
    // The merged text still differs from the server's: it goes at the next push.
    expect(computeChanges(out.folders, out.state, NOW).map((c) => c.change.id)).toEqual(['n-1']);
  });

  it('text edited on both sides: the server text stays and a copy "Edited on this Mac at" follows it', () => {
    const { list, state } = setUp();
    const edited = [{ ...list[0], entries: [{ ...list[0].entries[0], polishedText: 'Buy oat milk' }] }];
    const out = applyPulled(edited, state, [serverNote('n-1', 2, { text: 'Buy soy milk' }, list[0].entries[0])], ctx());
    const [kept, copy] = out.folders[0].entries;
    expect(kept).toMatchObject({ id: 'entry-1', polishedText: 'Buy soy milk' });
    expect(copy).toMatchObject({ id: `entry-${NOW}-abcde`, polishedText: 'Buy oat milk', rawText: 'raw Buy milk', appName: 'Edited on this Mac at 10:30', createdAt: list[0].entries[0].createdAt });
    expect(copy.syncId).not.toBe('n-1');
    expect(out.conflictCopies).toBe(1);
    expect(computeChanges(out.folders, out.state, NOW).map((c) => [c.change.id, c.change.base_rev])).toEqual([[copy.syncId, null]]);
  });

  it('a note deleted here but edited elsewhere comes back with that edit', () => {
    const { list, state } = setUp();
    const gone = [{ ...list[0], entries: [] }];
    const sent = computeChanges(gone, state, NOW);
    expect(sent.map((s) => s.change.deleted)).toEqual([true]);
    const server = serverNote('n-1', 3, { text: 'Buy milk and eggs' }, list[0].entries[0]);
    const out = applyPushAnswer(gone, state, sent, { conflicts: [{ id: 'n-1', server }] }, ctx());
    expect(out.folders[0].entries).toMatchObject([{ polishedText: 'Buy milk and eggs', syncId: 'n-1' }]);
    expect(out.state.known['n-1']).toMatchObject({ rev: 3 });
    expect(computeChanges(out.folders, out.state, NOW)).toEqual([]);
  });

  it('a folder conflict is sent again on top of the server revision', () => {
    const { list, state } = setUp();
    const renamed = [{ ...list[0], name: 'Job' }];
    const sent = computeChanges(renamed, state, NOW);
    const out = applyPushAnswer(renamed, state, sent, { conflicts: [{ id: FID, server: { kind: 'folder', id: FID, rev: 5, data: { name: 'Work' } } }] }, ctx());
    expect(out.state.known[FID]).toEqual({ kind: 'folder', rev: 5, hash: '' });
    expect(computeChanges(out.folders, out.state, NOW).map((c) => c.change.base_rev)).toEqual([5]);
  });
});

describe('pulled changes', () => {
  it('a folder "Ideas" from elsewhere adopts a local unsynced "ideas" instead of making a second', () => {
    const list = [folder('ideas', [note('1', 'x')], { name: 'ideas', sync: false, syncId: undefined })];
    const out = applyPulled(list, emptySyncState(), [{ kind: 'folder', id: OTHER.toUpperCase(), rev: 1, data: { name: 'Ideas', pinned: true } }], ctx());
    expect(out.folders).toHaveLength(1);
    expect(out.folders[0]).toMatchObject({ id: 'ideas', name: 'Ideas', sync: true, syncId: OTHER, pinned: true });
    expect(out.state.known[OTHER].hash).not.toBe('');
  });

  it.each([
    ['renamed and pinned elsewhere, unchanged here: takes both', {}, { name: 'Job', pinned: true, sync: true }, false],
    ['renamed here too: keeps its own and is sent again', { name: 'Office' }, { name: 'Office', sync: true }, true],
    ['switched off here, not yet sent: stays off', { sync: false }, { name: 'Work', sync: false }, true],
  ])('a live folder %s', (_label, local, expected, unsent) => {
    const list = [folder('work', [])];
    const state = exchanged(list);
    const out = applyPulled([{ ...list[0], ...local }], state, [{ kind: 'folder', id: FID, rev: 2, data: { name: 'Job', pinned: true, order: 0, sync: true } }], ctx());
    expect(out.folders[0]).toMatchObject(expected);
    expect(out.state.known[FID].rev).toBe(2);
    expect(out.state.known[FID].hash === '').toBe(unsent);
    expect(computeChanges(out.folders, out.state, NOW).length > 0).toBe(unsent);
  });

  it.each([
    ['a new name', 'Road trip', [], 'folder-road-trip'],
    ['a taken slug', 'Work', [folder('folder-work', [], { syncId: undefined, sync: false, name: 'Job' })], `folder-work-${OTHER.slice(0, 8)}`],
    ['no letters', '!!!', [], 'folder-folder'],
  ])('a new folder with %s', (_label, name, list, id) => {
    const out = applyPulled(list, emptySyncState(), [{ kind: 'folder', id: OTHER, rev: 1, data: { name } }], ctx());
    expect(out.folders[out.folders.length - 1]).toMatchObject({ id, name, description: `Voice-created AI Folder for ${name}`, sync: true, syncId: OTHER, entries: [] });
    expect(folderSlug(name)).toBe(id.startsWith('folder-folder') ? 'folder' : folderSlug(name));
  });

  it('a pulled note written differently by the server is not sent back, and a later tick merges cleanly', () => {
    const list = [folder('work', [])];
    const state = exchanged(list);
    const data = { when: { date: '2026-03-20' }, remind_at: null, people: [], tags: ['task'], pinned: false, done: false, edited_at: '2026-03-12T09:00:00Z', created_at: '2026-03-12T09:00:00Z', text: 'Hi', folder_id: FID.toUpperCase() };
    const out = applyPulled(list, state, [{ kind: 'note', id: 'n-x', rev: 1, data }], ctx());
    expect(computeChanges(out.folders, out.state, NOW)).toEqual([]);
    const ticked = [{ ...out.folders[0], entries: [{ ...out.folders[0].entries[0], completed: true }] }];
    const merged = applyPulled(ticked, out.state, [{ kind: 'note', id: 'n-x', rev: 2, data: { ...data, text: 'Hi there' } }], ctx());
    expect(merged.conflictCopies).toBe(0);
    expect(merged.folders[0].entries).toMatchObject([{ polishedText: 'Hi there', completed: true }]);
  });

  it('skips a revision that is not newer, and a note whose folder is not here', () => {
    const list = [folder('work', [note('1', 'Keep')])];
    const state = exchanged(list);
    const out = applyPulled(list, state, [
      serverNote('n-1', 1, { text: 'Old' }, list[0].entries[0]),
      serverNote('n-9', 4, { text: 'Elsewhere' }, list[0].entries[0], 'missing-folder'),
      { kind: 'note', id: 'bad' },
    ], ctx());
    expect(out.folders).toEqual(list);
    expect(out.state).toEqual(state);
  });

  it.each([
    ['unsynced: only the flag goes off', 'unsynced', 'work', (f: Folder[]) => expect(f[0]).toMatchObject({ sync: false, entries: [{ id: 'entry-1' }] })],
    ['deleted: the folder is removed', undefined, 'work', (f: Folder[]) => expect(f).toEqual([])],
    ['deleted Saved Messages loses its flag and its notes', undefined, 'saved-messages', (f: Folder[]) => expect(f[0]).toMatchObject({ id: 'saved-messages', sync: false, entries: [] })],
  ])('a deleted folder, %s', (_label, reason, id, check) => {
    const list = [folder(id, [note('1', 'x')])];
    const state = exchanged(list);
    const out = applyPulled(list, state, [{ kind: 'folder', id: FID, rev: 2, deleted: true, ...(reason ? { reason } : {}) }], ctx());
    check(out.folders);
    expect(out.state.known).toEqual({});
  });

  it('a deleted note is removed, unless it changed here: then it stays to be sent again', () => {
    const list = [folder('work', [note('1', 'a'), note('2', 'b')])];
    const state = exchanged(list);
    const edited = [{ ...list[0], entries: [list[0].entries[0], { ...list[0].entries[1], polishedText: 'b!' }] }];
    const out = applyPulled(edited, state, [{ kind: 'note', id: 'n-1', rev: 2, deleted: true }, { kind: 'note', id: 'n-2', rev: 2, deleted: true }], ctx());
    expect(out.folders[0].entries.map((n) => n.id)).toEqual(['entry-2']);
    expect(out.state.known['n-1']).toBeUndefined();
    expect(out.state.known['n-2']).toMatchObject({ rev: 2, hash: '' });
  });

  it('a new note goes first in its folder sorted newest first, with the local fields it needs', () => {
    const list = [folder('work', [note('1', 'Old', { createdAt: '2026-03-10T09:00:00.000Z' })])];
    const state = exchanged(list);
    const out = applyPulled(list, state, [{ kind: 'note', id: 'N-NEW', rev: 3, data: { folder_id: FID, text: 'New', created_at: '2026-03-12T09:00:00.000Z', done: false, tags: ['task', 7], people: [], when: { date: '2026-03-20' } } }], ctx());
    expect(out.folders[0].entries.map((n) => n.id)).toEqual(['sync-n-new', 'entry-1']);
    const added = out.folders[0].entries[0];
    expect(added).toMatchObject({ polishedText: 'New', rawText: 'New', subject: '', priority: 'Normal', tags: ['task'], when: { date: '2026-03-20' } });
    expect(added).not.toHaveProperty('people');
    expect(out.state.known['n-new']).toMatchObject({ kind: 'note', rev: 3, folder: FID });
  });
});

describe('push answers', () => {
  const list = [folder('work', [note('1', 'a')])];

  it('"sync_full" sets full until a later push is accepted without it', () => {
    const sent = computeChanges(list, emptySyncState(), NOW);
    const full = applyPushAnswer(list, emptySyncState(), sent, { accepted: [{ id: FID, rev: 1 }], rejected: [{ id: 'n-1', code: 'sync_full' }] }, ctx()).state;
    expect(full.full).toBe(true);
    expect(full.known['n-1']).toBeUndefined();
    const again = computeChanges(list, full, NOW);
    expect(applyPushAnswer(list, full, again, {}, ctx()).state.full).toBe(true);
    expect(applyPushAnswer(list, full, again, { accepted: [{ id: 'n-1', rev: 1 }] }, ctx()).state.full).toBe(false);
  });

  it('"folder_not_synced" forgets the folder, so it is sent again', () => {
    const state = exchanged(list);
    const edited = [{ ...list[0], entries: [{ ...list[0].entries[0], completed: true }] }];
    const sent = computeChanges(edited, state, NOW);
    const out = applyPushAnswer(edited, state, sent, { rejected: [{ id: 'n-1', code: 'folder_not_synced' }] }, ctx()).state;
    expect(out.known[FID]).toBeUndefined();
    expect(computeChanges(edited, out, NOW).map((c) => c.change.id)).toEqual([FID, 'n-1']);
  });

  it('an unreadable answer changes nothing', () => {
    const state = exchanged(list);
    expect(applyPushAnswer(list, state, [], 'nonsense', ctx()).state).toEqual(state);
  });
});

describe('stored state', () => {
  it.each([
    [null, undefined],
    [{ cursor: 12, known: { A: { kind: 'note', rev: 1, hash: 'h', f: 'x' }, b: { kind: 'x', rev: 1, hash: '' } }, full: 'yes' }, { cursor: null, known: { a: { kind: 'note', rev: 1, hash: 'h', f: 'x' } }, full: false }],
  ])('%j reads as %j', (stored, expected) => {
    expect(checkSyncState(stored)).toEqual(expected);
  });
});

describe('status line', () => {
  const input = (patch: Partial<StatusLineInput>): StatusLineInput => ({
    live: true, signedIn: true, folderOn: true, status: { kind: 'idle', at: NOW }, pending: 0, synced: true, machine: 'Mac', locale: 'en-GB', ...patch,
  });
  it.each<[Partial<StatusLineInput>, string]>([
    [{ live: false, signedIn: false }, 'Sync is off for now. This folder stays on this Mac.'],
    [{ signedIn: false }, 'Sign in to sync this folder with your phone or another Mac'],
    [{ folderOn: false, status: { kind: 'working' } }, 'Off · this folder stays on this Mac'],
    [{ status: { kind: 'working' }, pending: 3 }, 'Syncing…'],
    [{ status: problemOf('no_internet: down') }, 'Offline · changes wait on this Mac'],
    [{ status: problemOf('sign_in') }, 'Sign in again to sync'],
    [{ status: problemOf('sync_unavailable') }, 'Sync is paused on the Kelvo Flow server. Your notes are safe on this Mac.'],
    [{ status: problemOf('hourly_limit: 2026-03-14T11:05:00') }, 'Lots of changes this hour. Sync carries on at 11:05.'],
    [{ status: problemOf('hourly_limit') }, 'Lots of changes this hour. Sync carries on soon.'],
    [{ status: problemOf('http_500: boom') }, "Couldn't sync just now. It tries again in a few minutes."],
    [{ status: { kind: 'problem', problem: 'full' } }, 'Sync is full (20,000 notes or 25 MB). New notes stay on this Mac.'],
    [{ pending: 1 }, 'Waiting to sync · 1 change'],
    [{ pending: 2 }, 'Waiting to sync · 2 changes'],
    [{ synced: false }, 'On · syncs when the app is open'],
    [{}, 'Synced 10:30'],
    [{ status: { kind: 'idle', at: NOW, notes: 1, bytes: 1536, limit: 26_214_400 } }, 'Synced 10:30 · 1 note · 2 KB of 25 MB'],
    [{ machine: 'computer', live: false }, 'Sync is off for now. This folder stays on this computer.'],
  ])('%j → %s', (patch, text) => {
    expect(statusLine(input(patch)).text).toBe(text);
  });

  it.each([
    [0, '0 KB'], [1, '1 KB'], [1024, '1 KB'], [1025, '2 KB'], [1_048_576, '1 MB'], [1_572_864, '1.5 MB'], [10_485_760, '10 MB'], [26_214_400, '25 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

it('note hashes ignore what never leaves the machine', () => {
  const a = noteDataHash(noteData(note('1', 'x'), FID, NOW));
  const b = noteDataHash(noteData(note('1', 'x', { rawText: 'other', subject: 'Other', appName: 'Mail' }), FID, NOW));
  expect(a).toEqual(b);
});

describe('sync wording and row', () => {
  it.each([
    ['Mac', 0, 'No folders sync from this Mac.'],
    ['Mac', 1, '1 folder syncs from this Mac'],
    ['computer', 3, '3 folders sync from this computer'],
  ])('%s, %i folders', (machine, n, text) => {
    expect(syncTexts(machine).account.count(n)).toBe(text);
  });

  it('says the Mac on macOS and the computer elsewhere, in every dialog text', () => {
    const mac = JSON.stringify({ ...syncTexts('Mac'), intro: syncTexts('Mac').intro('Work'), stop: syncTexts('Mac').stop('Work') });
    const linux = JSON.stringify({ ...syncTexts('computer'), intro: syncTexts('computer').intro('Work'), stop: syncTexts('computer').stop('Work') });
    expect(mac).toContain('another Mac signed in');
    expect(mac).toContain('This Mac keeps its notes.');
    expect(linux).not.toMatch(/\bMac\b/);
    expect(linux).toContain('This computer and your other devices keep their copies.');
  });

  it.each([
    [false, false, 'sign_in'],
    [false, true, 'sign_in'],
    [true, false, 'intro'],
    [true, true, 'now'],
  ] as const)('switching on, signed in %s, explained %s: %s', (signedIn, explained, step) => {
    expect(switchOnStep(signedIn, explained)).toBe(step);
  });

  it.each([
    [false, true, false, { shown: false, lit: false }],
    [false, true, true, { shown: true, lit: false }],
    [true, false, true, { shown: true, lit: false }],
    [true, true, true, { shown: true, lit: true }],
    [true, true, false, { shown: true, lit: false }],
  ])('row when offered %s, signed in %s, folder syncs %s', (live, signedIn, syncs, view) => {
    expect(syncRowView(live, signedIn, syncs)).toEqual(view);
  });
});
