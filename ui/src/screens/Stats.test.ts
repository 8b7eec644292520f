// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { testEnv } from '../data/testEnv';
import type { HistoryRecord } from '../data/records';
import type { MainApp } from '../state/mainApp';
import { createMainState, type MainState } from '../state/mainState';
import { createStore } from '../state/store';
import { MISSING_WPM_NOTE } from '../stats/texts';
import { Stats } from './Stats';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement;

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

function show(history: HistoryRecord[]): MainState {
  const env = testEnv();
  const state = createMainState(env);
  state.history.history.set(history);
  const app = { shell: createStore({ generation: 1, space: { spaceId: '', spaceEmail: '' }, notesChoice: false, state }) } as unknown as MainApp;
  act(() => {
    root = createRoot(host);
    root.render(createElement(Stats, { app }));
  });
  return state;
}

const record = (id: string, patch: Partial<HistoryRecord> = {}): HistoryRecord => ({
  id,
  timestamp: '10:00',
  rawText: 'one two three',
  polishedText: 'One, two, three.',
  style: 'professional',
  appName: 'Slack',
  latencyMs: 300,
  createdAt: new Date(2026, 2, 14, 9).toISOString(),
  ...patch,
});

const text = () => host.textContent ?? '';
const tab = (name: string) => [...host.querySelectorAll('[role="tab"]')].find((e) => e.textContent === name) as HTMLElement;
const click = (element: HTMLElement) => act(() => element.click());

describe('the Stats screen', () => {
  it('explains missing words per minute until a dictation records its length, and follows the history', () => {
    const state = show([record('1', { durationSec: 1 })]);
    expect(text()).toContain(MISSING_WPM_NOTE);
    expect(host.querySelector('.stats__gauge-speed')?.textContent).toBe('—');

    act(() => state.history.add(record('2', { rawText: 'a b c d e f g h i j', durationSec: 5 })));
    expect(text()).not.toContain(MISSING_WPM_NOTE);
    expect(host.querySelector('.stats__figure')?.textContent).toBe('120');
    expect(host.querySelector('.stats__gauge-speed')?.textContent).toBe('3.0×');
    expect(text()).toContain('2 dictations');
    expect(text()).toContain('1 day streak');
  });

  it('shows no note and no apps while the history is empty, and the tabs switch', () => {
    show([]);
    expect(tab('Your usage').getAttribute('aria-selected')).toBe('true');
    expect(text()).not.toContain(MISSING_WPM_NOTE);
    expect(text()).toContain('Keep going — every word counts.');
    expect(host.querySelectorAll('.stats__heat-grid .stats__heat-cell')).toHaveLength(18 * 7);

    click(tab('Your voice'));
    expect(tab('Your voice').getAttribute('aria-selected')).toBe('true');
    expect(text()).toContain('No dictations yet');
    expect(text()).not.toContain('Desktop usage');

    click(tab('Your usage'));
    expect(text()).toContain('Desktop usage');
  });
});
