import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../testing/fakes';
import { makeBar } from './testBar';
import type { BarNotice } from './types';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

// Advances fake time and lets the command queue's promises run between timer firings.
async function pass(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}

describe('presses on the bar', () => {
  it('a press that moves 5 px before the hold drags the window and sends no hold or release', async () => {
    const t = makeBar();
    t.bar.pointerDown('dictation', { x: 100, y: 100 });
    await pass(100);
    t.bar.pointerMove({ x: 103, y: 104 });
    await pass(1000);
    t.bar.pointerUp();
    await pass(10);
    expect(t.sent()).toEqual(['bar_press', 'bar_drag_start']);
    expect(t.drags()).toBe(1);
  });

  it('a press released before the hold sends press then release, even when the press answers slowly', async () => {
    const t = makeBar();
    let answerPress!: () => void;
    t.bridge.answer('bar_press', () => new Promise<null>((resolve) => (answerPress = () => resolve(null))));
    t.bar.pointerDown('dictation', { x: 0, y: 0 });
    await pass(200);
    t.bar.pointerUp();
    await pass(1000);
    expect(t.sent()).toEqual(['bar_press']);
    answerPress();
    await settle();
    expect(t.sent()).toEqual(['bar_press', 'bar_release']);
  });

  it.each([
    ['a held dictation press', 'dictation', false, ['bar_press', 'bar_hold', 'bar_release']],
    ['a held folder press', 'folder', true, ['bar_press', 'bar_hold', 'bar_release']],
  ] as const)('%s sends press, hold and release with its assistant flag', async (_, kind, assistant, expected) => {
    const t = makeBar();
    t.bar.pointerDown(kind, { x: 0, y: 0 });
    await pass(400);
    t.bar.pointerMove({ x: 2, y: 2 }); // within the drag threshold
    t.bar.pointerUp();
    await pass(10);
    expect(t.sent()).toEqual(expected);
    expect(t.bridge.callsOf('bar_press')).toEqual([{ assistant }]);
    expect(t.drags()).toBe(0);
  });

  it('a press on the bare pill only drags, and a failed drag start still moves the window', async () => {
    const t = makeBar();
    t.bridge.answer('bar_drag_start', () => Promise.reject('not_available'));
    t.bar.pointerDown('drag', { x: 0, y: 0 });
    t.bar.pointerUp();
    t.bar.pointerDown('drag', { x: 0, y: 0 });
    t.bar.pointerMove({ x: 0, y: 6 });
    await pass(10);
    expect(t.sent()).toEqual(['bar_drag_start']);
    expect(t.drags()).toBe(1);
  });

  it('a second press while one is held releases the first before pressing again', async () => {
    const t = makeBar();
    t.bar.pointerDown('dictation', { x: 0, y: 0 });
    t.bar.pointerDown('folder', { x: 0, y: 0 });
    t.bar.pointerUp();
    await pass(1000);
    expect(t.sent()).toEqual(['bar_press', 'bar_release', 'bar_press', 'bar_release']);
    expect(t.bridge.callsOf('bar_press')).toEqual([{ assistant: false }, { assistant: true }]);
  });

  it('inside another window a moving press stays a press', async () => {
    const t = makeBar({ draggable: false });
    t.bar.pointerDown('dictation', { x: 0, y: 0 });
    t.bar.pointerMove({ x: 50, y: 0 });
    t.bar.pointerUp();
    await pass(10);
    expect(t.sent()).toEqual(['bar_press', 'bar_release']);
    expect(t.drags()).toBe(0);
  });
});

describe('the stuck watchdog', () => {
  it('a notice left for more than 30 s hides the panel and returns the bar to idle', async () => {
    const t = makeBar();
    t.send({ phase: 'notice', notice: { headline: 'Inserted', detail: 'In 1.2 s', tone: 'done' }, noticeId: 4 });
    await pass(1800);
    expect(t.emitted).toEqual([['bar-notice-done', 4]]);
    await pass(25_000);
    expect(t.sent()).toEqual([]);
    await pass(10_000);
    expect(t.bridge.callsOf('toggle_floating_pill')).toEqual([{ pillMode: false }]);
    expect(t.bar.view.bar).toMatchObject({ phase: 'idle', notice: null, noticeId: 4 });
    await pass(60_000);
    expect(t.sent()).toEqual(['toggle_floating_pill']);
  });

  it.each([
    ['listening since startedAt', { phase: 'listening', startedAt: 1_000_000 - 300_000 }, 45_000, 'stuck_listening'],
    ['listening without startedAt', { phase: 'listening', startedAt: 0 }, 345_000, 'stuck_listening'],
    ['processing', { phase: 'processing' }, 485_000, 'stuck_processing'],
  ] as const)('%s asks the core to stop once too old', async (_, state, after, reason) => {
    const t = makeBar();
    t.bridge.emit('bar-live-text', 'hello');
    t.send(state);
    await pass(after - 10_000);
    expect(t.bridge.callsOf('stop_listening_now')).toEqual([]);
    await pass(10_000);
    expect(t.bridge.callsOf('stop_listening_now')).toEqual([{ reason }]);
    expect(t.bar.view).toMatchObject({ bar: { phase: 'idle' }, liveText: '' });
  });

  it('does not run while idle', async () => {
    const t = makeBar();
    t.send({ phase: 'listening' });
    t.send({ phase: 'idle' });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the notice timer', () => {
  const done: BarNotice = { headline: 'Inserted', detail: '', tone: 'done' };
  it.each<[string, BarNotice, number]>([
    ['a permission notice', { headline: 'Off', detail: '', tone: 'warning', permission: 'accessibility' }, 12_000],
    ['a filed note', { headline: 'Ideas', detail: '', tone: 'done', filed: { folderId: 'f', folderName: 'Ideas', entryId: 'e' } }, 6000],
    ['a done notice', done, 1800],
    ['a warning', { headline: 'Copied', detail: '', tone: 'warning' }, 4000],
    ['an error', { headline: 'Stopped', detail: '', tone: 'error' }, 4000],
  ])('%s is announced after its display time', async (_, notice, ms) => {
    const t = makeBar();
    t.send({ phase: 'notice', notice, noticeId: 9 });
    await pass(ms - 1);
    expect(t.emitted).toEqual([]);
    await pass(1);
    expect(t.emitted).toEqual([['bar-notice-done', 9]]);
  });

  it('a new notice restarts the timer; the old one is never announced', async () => {
    const t = makeBar();
    t.send({ phase: 'notice', notice: done, noticeId: 1 });
    await pass(1000);
    t.send({ phase: 'notice', notice: done, noticeId: 2 });
    await pass(1000);
    expect(t.emitted).toEqual([]);
    await pass(800);
    expect(t.emitted).toEqual([['bar-notice-done', 2]]);
  });
});

describe('what the other windows send', () => {
  it('refreshes the time while listening and clears the live text when listening ends', async () => {
    const t = makeBar();
    t.send({ phase: 'listening', startedAt: Date.now() });
    t.bridge.emit('bar-live-text', 'so far');
    await pass(1000);
    expect(t.bar.view.now - t.bar.view.bar.startedAt).toBe(1000);
    expect(t.bar.view.liveText).toBe('so far');
    t.send({ phase: 'processing' });
    expect(t.bar.view.liveText).toBe('');
  });

  it('bar-reset returns to idle keeping the notice counter, and clears text and level', () => {
    const t = makeBar();
    t.send({ phase: 'listening', noticeId: 7, assistant: true, folders: ['A'] });
    t.bridge.emit('bar-live-text', 'words');
    t.bridge.emit('audio-level', 0.7);
    t.bridge.emit('bar-reset', null);
    expect(t.bar.view).toMatchObject({ bar: { phase: 'idle', noticeId: 7, assistant: false, folders: [] }, liveText: '', level: 0 });
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a string', 'listening'],
    ['an array', [1, 2]],
    ['an unknown phase', { phase: 'dancing' }],
    ['a phase of the wrong type', { phase: 1 }],
  ])('refuses %s as a bar state', (_, payload) => {
    const t = makeBar();
    t.send({ phase: 'processing' });
    expect(() => t.bridge.emit('bar-state', payload)).not.toThrow();
    expect(t.bar.view.bar.phase).toBe('processing');
  });

  it('reads the fields of a damaged bar state safely', () => {
    const t = makeBar();
    const huge = Array.from({ length: 200_000 }, (_, i) => (i % 3 === 0 ? i : `F${i % 1000}`));
    t.bridge.emit('bar-state', {
      phase: 'listening',
      handsFree: 'yes',
      assistant: 1,
      startedAt: 'now',
      notice: { headline: 5, tone: 'shout', filed: { folderId: 1 }, permission: 'camera' },
      noticeId: Infinity,
      folders: huge,
      visibleFolders: 99,
      chosenFolder: { name: 'x' },
    });
    const { bar } = t.bar.view;
    expect(bar).toMatchObject({ phase: 'listening', handsFree: false, assistant: false, startedAt: 0, noticeId: 0, visibleFolders: 6, chosenFolder: null });
    expect(bar.notice).toEqual({ headline: '', detail: '', tone: 'warning' });
    expect(bar.folders.length).toBeLessThanOrEqual(500);
    expect(bar.folders.every((f) => typeof f === 'string')).toBe(true);
    expect(new Set(bar.folders).size).toBe(bar.folders.length);
  });

  it.each<[string, unknown]>([
    ['a number', 3],
    ['an object', { text: 'x' }],
  ])('ignores a live text that is %s, and levels that are not numbers', (_, payload) => {
    const t = makeBar();
    t.bridge.emit('bar-live-text', 'kept');
    t.bridge.emit('bar-live-text', payload);
    t.bridge.emit('audio-level', 0.4);
    for (const bad of ['1', NaN, -1, null]) t.bridge.emit('audio-level', bad);
    expect(t.bar.view).toMatchObject({ liveText: 'kept', level: 0.4 });
  });

  it('stops listening when the page closes', async () => {
    const t = makeBar();
    t.send({ phase: 'listening' });
    t.bar.stop();
    expect(vi.getTimerCount()).toBe(0);
    t.send({ phase: 'notice', notice: { headline: 'x', detail: '', tone: 'done' }, noticeId: 1 });
    expect(t.bar.view.bar.phase).toBe('listening');
  });
});

describe('buttons and chips', () => {
  const filed = { folderId: 'f1', folderName: 'Ideas', entryId: 'e1' };

  it('Undo and Open folder report the filed note; Open folder also opens the main window', async () => {
    const t = makeBar();
    t.send({ phase: 'notice', notice: { headline: 'Ideas', detail: 'Added', tone: 'done', filed }, noticeId: 1 });
    t.bar.undo();
    t.bar.openFolder();
    await settle();
    expect(t.emitted).toEqual([['bar-undo', filed], ['bar-open-folder', 'f1']]);
    expect(t.bridge.callsOf('trigger_pill_action')).toEqual([{ action: 'open_studio' }]);
  });

  it('the permission chips report their action and the notice kind', async () => {
    const t = makeBar();
    t.send({ phase: 'notice', notice: { headline: 'Off', detail: '', tone: 'warning', permission: 'input_monitoring' }, noticeId: 1 });
    t.bar.permission('settings');
    t.bar.permission('mute');
    await settle();
    expect(t.emitted).toEqual([
      ['bar-permission', { action: 'settings', kind: 'input_monitoring' }],
      ['bar-permission', { action: 'mute', kind: 'input_monitoring' }],
    ]);
  });

  it('Cancel and Finish ask the core', async () => {
    const t = makeBar();
    t.bar.cancel();
    t.bar.finish();
    await settle();
    expect(t.bridge.callsOf('trigger_pill_action')).toEqual([{ action: 'cancel' }, { action: 'confirm' }]);
  });

  it('choosing a folder keeps it and tells the main window; a new folder list collapses the row', async () => {
    const t = makeBar();
    t.send({ phase: 'listening', assistant: true, folders: ['A', 'B'] });
    t.bar.setChipsExpanded(true);
    t.bar.chooseFolder('B');
    t.bar.chooseFolder(null);
    await settle();
    expect(t.emitted).toEqual([['bar-choose-folder', 'B'], ['bar-choose-folder', null]]);
    expect(t.bar.view.chipsExpanded).toBe(true);
    t.send({ phase: 'listening', assistant: true, folders: ['A', 'B'] });
    expect(t.bar.view.chipsExpanded).toBe(true);
    t.send({ phase: 'listening', assistant: true, folders: ['A', 'B', 'C'] });
    expect(t.bar.view.chipsExpanded).toBe(false);
  });
});
