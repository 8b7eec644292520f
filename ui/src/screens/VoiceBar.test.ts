// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyPillMode } from '../bar/pillMode';
import { makeBar } from '../bar/testBar';
import type { BarState } from '../bar/types';
import type { FolderPage } from '../bar/view';
import { VoiceBar } from './VoiceBar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom lays nothing out: the two measured regions get fixed boxes, everything else none.
const BOXES: Record<string, [number, number, number, number]> = {
  'vb-pill': [4.4, 210.6, 300, 52],
  'vb-chips': [4, 170.2, 300, 30],
};

let root: Root | null = null;
let host: HTMLElement;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const name = Object.keys(BOXES).find((c) => this.classList.contains(c));
    const [x, y, width, height] = name ? BOXES[name] : [0, 0, 0, 0];
    return { x, y, width, height, top: y, left: x, right: x + width, bottom: y + height, toJSON: () => ({}) } as DOMRect;
  });
  host = document.createElement('div');
  document.body.append(host);
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

function show(folderPage: FolderPage | null = null) {
  const t = makeBar({ draggable: folderPage === null });
  act(() => {
    root = createRoot(host);
    root.render(createElement(VoiceBar, { controller: t.bar, folderPage }));
  });
  const send = (part: Partial<BarState>) => act(() => t.send(part));
  return { ...t, send };
}

const named = (name: string) => [...host.querySelectorAll('[aria-label]')].find((e) => e.getAttribute('aria-label') === name) ?? null;
const texts = (selector: string) => [...host.querySelectorAll(selector)].map((e) => e.textContent);
const click = (element: Element | null) => act(() => (element as HTMLElement).click());

describe('hit rectangles', () => {
  it('sends the pill alone, then pill and chip row once the row shows, each list once', async () => {
    const t = show();
    expect(t.bridge.callsOf('set_bar_hit_rects')).toEqual([{ rects: [[4, 211, 300, 52]] }]);

    act(() => t.bridge.emit('audio-level', 0.5));
    t.send({ phase: 'listening', assistant: true, folders: ['A', 'B'] });
    act(() => t.bridge.emit('audio-level', 0.9));
    host.querySelector('.vb-pill')?.dispatchEvent(new Event('transitionend', { bubbles: true }));

    expect(t.bridge.callsOf('set_bar_hit_rects')).toEqual([
      { rects: [[4, 211, 300, 52]] },
      { rects: [[4, 211, 300, 52], [4, 170, 300, 30]] },
    ]);
  });

  it('inside the folder page nothing is measured', () => {
    const t = show({ name: 'Ideas' });
    t.send({ phase: 'listening' });
    expect(t.bridge.callsOf('set_bar_hit_rects')).toEqual([]);
  });
});

describe('what the bar shows', () => {
  it('idle: the main area and the folder button, nothing else', () => {
    show();
    expect(named('Kelvo Flow: hold to talk, tap for hands-free')).not.toBeNull();
    const folder = named('Smart Folder: hold or tap to file a spoken note');
    expect(folder?.getAttribute('title')).toBe('Folder note');
    expect(named('Cancel')).toBeNull();
    expect(host.querySelectorAll('.vb-wave__bar')).toHaveLength(10);
    expect(host.querySelector('.vb-pill--active')).toBeNull();
  });

  it('listening hands-free: Cancel, Finish, the elapsed time and the live text', () => {
    const t = show();
    t.send({ phase: 'listening', handsFree: true, startedAt: Date.now() });
    act(() => t.bridge.emit('bar-live-text', `${'a'.repeat(150)}END`));
    expect(named('Cancel')?.getAttribute('title')).toBe('Cancel (Esc)');
    expect(named('Finish')).not.toBeNull();
    expect(texts('.vb-label')).toEqual(['0:00']);
    expect(texts('.vb-live')[0]).toHaveLength(140);
    expect(texts('.vb-live')[0]?.endsWith('END')).toBe(true);
    expect(host.querySelector('.vb-pill--lit')).not.toBeNull();
  });

  it.each([
    [false, 'Polishing'],
    [true, 'Filing'],
  ])('processing (folder note %s): the orb, Cancel and "%s"', (assistant, label) => {
    const t = show();
    t.send({ phase: 'processing', assistant });
    expect(named('The Kelvo Engine')?.tagName).toBe('CANVAS');
    expect(named('Cancel')).not.toBeNull();
    expect(named('Finish')).toBeNull();
    expect(texts('.vb-label')).toEqual([label]);
  });

  it('a filed note: headline, detail, Undo and Open folder, no folder button', () => {
    const t = show();
    const filed = { folderId: 'f1', folderName: 'Ideas', entryId: 'e1' };
    t.send({ phase: 'notice', noticeId: 1, notice: { headline: 'Ideas', detail: 'Added · “milk”', tone: 'done', filed } });
    expect(texts('.vb-notice__headline')).toEqual(['Ideas']);
    expect(texts('.vb-notice__detail')).toEqual(['Added · “milk”']);
    expect(named('Undo: take the note out again')?.getAttribute('title')).toBe('Undo');
    expect(named('Open this folder in Kelvo Flow')?.getAttribute('title')).toBe('Open folder');
    expect(named('Smart Folder: hold or tap to file a spoken note')).toBeNull();
  });

  it('a permission notice: its two chips above the pill', async () => {
    const t = show();
    t.send({ phase: 'notice', noticeId: 1, notice: { headline: 'Pasting is switched off', detail: '', tone: 'warning', permission: 'accessibility' } });
    expect(texts('.vb-chips button')).toEqual(['Open System Settings', "Don't remind me"]);
    click(host.querySelector('.vb-chips button'));
    expect(t.emitted).toEqual([['bar-permission', { action: 'settings', kind: 'accessibility' }]]);
  });

  it('folder chips: Auto, three folders and "+4"; a folder chosen from the expanded row stays after collapsing', () => {
    const t = show();
    t.send({ phase: 'listening', assistant: true, folders: ['A', 'B', 'C', 'D', 'E', 'F', 'G'], visibleFolders: 3 });
    const group = named('Choose the folder for this note');
    expect(group?.getAttribute('role')).toBe('radiogroup');
    expect(texts('.vb-chip')).toEqual(['Auto', 'A', 'B', 'C', '+4']);
    expect(named('Auto')).toBeNull(); // named by its text
    expect(host.querySelector('[role=radio][aria-checked=true]')?.textContent).toBe('Auto');

    click(named('4 more folders'));
    expect(texts('.vb-chip')).toEqual(['Auto', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'Less']);
    click([...host.querySelectorAll('.vb-chip')].find((e) => e.textContent === 'F') ?? null);
    click([...host.querySelectorAll('.vb-chip')].find((e) => e.textContent === 'Less') ?? null);
    expect(texts('.vb-chip')).toEqual(['Auto', 'A', 'B', 'C', 'F', '+3']);
    expect(host.querySelector('[role=radio][aria-checked=true]')?.textContent).toBe('F');
    expect(t.emitted).toEqual([['bar-choose-folder', 'F']]);
  });

  it('inside a folder page: "Into" the folder, "Filing", and no chips, folder button or Open folder', () => {
    const t = show({ name: 'Ideas' });
    t.send({ phase: 'listening', assistant: true, folders: ['A', 'B'] });
    expect(texts('.vb-into')).toEqual([' Into Ideas']);
    expect(host.querySelector('.vb-chips')).toBeNull();
    expect(named('Smart Folder: hold or tap to file a spoken note')).toBeNull();
    t.send({ phase: 'processing' });
    expect(texts('.vb-label')).toEqual(['Filing']);
    t.send({ phase: 'notice', noticeId: 1, notice: { headline: 'Ideas', detail: '', tone: 'done', filed: { folderId: 'f', folderName: 'Ideas', entryId: 'e' } } });
    expect(named('Undo: take the note out again')).not.toBeNull();
    expect(named('Open this folder in Kelvo Flow')).toBeNull();
  });
});

describe('presses through the view', () => {
  it('a primary press on the main area is a dictation press; other buttons press nothing', async () => {
    const t = show();
    const main = named('Kelvo Flow: hold to talk, tap for hands-free') as HTMLElement;
    act(() => {
      main.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0, screenX: 5, screenY: 5 }));
      window.dispatchEvent(new MouseEvent('pointerup', { bubbles: true }));
      main.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 2 }));
    });
    await act(async () => {});
    expect(t.sent()).toEqual(['bar_press', 'bar_release']);
  });
});

it('the pill window is transparent and never scrolls', () => {
  applyPillMode(document);
  expect([...document.documentElement.classList]).toEqual(expect.arrayContaining(['pill-mode', 'pill-mode-html']));
  expect([...document.body.classList]).toEqual(expect.arrayContaining(['pill-mode', 'pill-mode-body']));
});
