import { describe, expect, it } from 'vitest';
import type { Folder, FolderNote, MagicResult } from '../data/records';
import { testEnv } from '../data/testEnv';
import type { Timers } from '../flow/timeLimits';
import { buildNoteViews, type NoteView } from '../folders/noteViews';
import { createMainState } from '../state/mainState';
import { createMagicController, DEFAULT_INSTRUCTION, MOVE_DELAY_MS } from './controller';
import { relativeTime, withMoved } from './history';
import { boldRuns, parseMagicText, plainText, setTaskBox, splitRefs } from './markdown';
import { problemOf } from './problems';
import { noteTime, organiseNotes, periodNotes, scopeDescription, shownNotes } from './select';
import { localSummary } from './summary';
import { noteLookup, progressText, taskProgress } from './tasks';

const NOW = new Date(2026, 2, 14, 10, 30).getTime();
const HOUR = 3_600_000;
const DAY = 24 * HOUR;

function note(id: string, at: number | null, patch: Partial<FolderNote> = {}): FolderNote {
  return {
    id,
    timestamp: '9:00 AM',
    createdAt: at === null ? '' : new Date(at).toISOString(),
    rawText: `raw ${id}`,
    polishedText: `Note ${id}`,
    subject: '',
    priority: 'Normal',
    completed: false,
    ...patch,
  };
}

function folder(id: string, entries: FolderNote[]): Folder {
  return { id, name: id[0].toUpperCase() + id.slice(1), description: '', createdAt: 'Today', entries };
}

const ids = (list: NoteView[]) => list.map((v) => v.entry.id);

describe('the notes a period takes', () => {
  const folders = [
    folder('work', [note('w1', NOW - 2 * HOUR), note('w2', NOW - 3 * DAY), note('w3', NOW - 10 * DAY), note('w4', null)]),
    folder('ideas', [note('i1', NOW - 11 * HOUR), note('i2', NOW - 12 * HOUR)]),
  ];
  const views = buildNoteViews(folders, [], NOW);
  it.each([
    ['work', 'today', ['w1']],
    ['work', 'week', ['w2', 'w1']],
    ['work', 'all', ['w4', 'w3', 'w2', 'w1']],
    // 10:30 minus 11 hours is yesterday evening: not today, but within the week.
    ['*', 'today', ['w1']],
    ['*', 'week', ['w2', 'i2', 'i1', 'w1']],
    ['ideas', 'today', []],
  ] as const)('%s / %s', (scope, period, expected) => {
    expect(ids(periodNotes(views, scope, period, NOW))).toEqual(expected);
  });

  it('keeps the newest 300, oldest first', () => {
    const many = buildNoteViews([folder('work', Array.from({ length: 305 }, (_, i) => note(`n${i}`, NOW - i * 60_000)))], [], NOW);
    const picked = periodNotes(many, 'work', 'all', NOW);
    expect(picked).toHaveLength(300);
    expect(picked[0].entry.id).toBe('n299');
    expect(picked[299].entry.id).toBe('n0');
  });

  it('takes the shown notes that still exist, oldest first', () => {
    const shown = [views[0], { folderId: 'work', entry: { id: 'gone' } }, views[3]];
    expect(ids(shownNotes(views, shown))).toEqual([views[3].entry.id, views[0].entry.id]);
  });
});

describe('the organise request', () => {
  it.each([
    [null, 'today', 3, null, "Today's notes in all folders"],
    ['Work', 'week', 3, null, 'Notes from the last 7 days in the "Work" folder'],
    ['Work', 'all', 3, null, 'All notes in the "Work" folder'],
    ['Work', 'shown', 2, 'tag: call', 'The 2 notes the person filtered in the "Work" folder: tag: call'],
    [null, 'shown', 2, null, 'The 2 notes the person filtered in all folders'],
  ] as const)('describes %s / %s', (name, period, n, filter, expected) => {
    expect(scopeDescription(name, period, n, filter)).toBe(expected);
  });

  it('numbers the notes in order with their folder, time, app, text and state', () => {
    const at = new Date(2026, 2, 13, 9, 5).getTime();
    const views = buildNoteViews([folder('work', [note('a', at, { appName: 'Mail', completed: true }), note('b', null, { polishedText: '' })])], [], NOW);
    expect(organiseNotes(views)).toEqual([
      { ref: 1, folder: 'Work', time: 'Fri 13 Mar 09:05', app: 'Mail', text: 'Note a', done: true },
      { ref: 2, folder: 'Work', time: '9:00 AM', app: '', text: 'raw b', done: false },
    ]);
    expect(noteTime(views[1])).toBe('9:00 AM');
  });
});

describe('reading an answer', () => {
  it('reads every kind of line, dropping repeated and outer gaps', () => {
    const text = ['', '## **Work**', '- [ ] Call the bank (#2, #5)', '* [x] Sent **invoice**', '', '---', '', '  - detail (#1;3)', '1) first', '### Suggestions', 'plain words  ', '* * *'].join('\n');
    expect(parseMagicText(text)).toEqual([
      { kind: 'heading', level: 2, text: 'Work', idea: false },
      { kind: 'task', task: 0, line: 2, checked: false, text: 'Call the bank', refs: [2, 5] },
      { kind: 'task', task: 1, line: 3, checked: true, text: 'Sent **invoice**', refs: [] },
      { kind: 'gap' },
      { kind: 'bullet', depth: 1, text: 'detail', refs: [1, 3] },
      { kind: 'numbered', number: 1, text: 'first', refs: [] },
      { kind: 'heading', level: 3, text: 'Suggestions', idea: true },
      { kind: 'paragraph', text: 'plain words' },
    ]);
  });

  it.each([
    ['Call (#2)', 'Call', [2]],
    ['Call (#2, #5; 7)', 'Call', [2, 5, 7]],
    ['Call (2)', 'Call (2)', []],
    ['Call (#2) later', 'Call (#2) later', []],
  ])('reference group of %j', (line, text, refs) => {
    expect(splitRefs(line)).toEqual({ text, refs });
  });

  it('sets only the named task box and writes plain text', () => {
    const text = '# Öneriler\n- [ ] a [b]\n- [x] c';
    expect(setTaskBox(text, 0, true)).toBe('# Öneriler\n- [x] a [b]\n- [x] c');
    expect(setTaskBox(text, 1, false)).toBe('# Öneriler\n- [ ] a [b]\n- [ ] c');
    expect(parseMagicText(text)[0]).toMatchObject({ idea: true });
    const lines = parseMagicText('## **Plan**\n- [ ] **Call** (#1)\n  * sub\n2. two\n\nend');
    expect(plainText(lines, (i) => i === 0)).toBe('Plan\n☑ Call\n  • sub\n2. two\n\nend');
    expect(boldRuns('a **b** c')).toEqual([
      { text: 'a ', bold: false },
      { text: 'b', bold: true },
      { text: ' c', bold: false },
    ]);
  });
});

describe('task state follows the notes', () => {
  const folders = [folder('work', [note('a', NOW, { completed: true }), note('b', NOW, { completed: false })])];
  const refs = [
    { folder: 'work', entry: 'a' },
    { folder: 'work', entry: 'b' },
    { folder: 'work', entry: 'deleted' },
  ];
  it.each([
    ['- [ ] x (#1)', true],
    ['- [ ] x (#1, #2)', false],
    ['- [x] x (#2)', false],
    // A deleted note does not hold the task open; a task naming none keeps its box.
    ['- [ ] x (#1, #3)', true],
    ['- [x] x (#3)', true],
    ['- [ ] x (#9)', false],
    ['- [x] x', true],
  ])('%s done: %s', (text, done) => {
    expect(taskProgress({ text, refs }, noteLookup(folders)).done(0)).toBe(done);
  });
  it('counts tasks', () => {
    const p = taskProgress({ text: '- [x] a\n- [ ] b\n- [ ] c', refs: [] }, noteLookup([]));
    expect(progressText(p)).toBe('1 of 3 tasks done');
  });
});

describe('the basic summary made on this computer', () => {
  it('groups by subject, open High notes first and marked urgent', () => {
    const views = buildNoteViews(
      [
        folder('work', [
          note('1', NOW - 4 * HOUR, { subject: 'Bank', completed: true }),
          note('2', NOW - 3 * HOUR, { subject: '', polishedText: 'buy\n  milk' }),
          note('3', NOW - 2 * HOUR, { subject: 'Bank' }),
          note('4', NOW - HOUR, { subject: 'Bank', priority: 'High' }),
        ]),
      ],
      [],
      NOW,
    ).reverse();
    expect(localSummary(views, false)).toBe(
      '## Bank\n- [ ] **Urgent:** Note 4 (#4)\n- [ ] Note 3 (#3)\n- [x] Note 1 (#1)\n\n## Notes\n- [ ] buy milk (#2)',
    );
    expect(localSummary(views.slice(0, 1), true)).toBe('## Work\n- [x] Note 1 (#1)');
  });
});

describe('error codes', () => {
  it.each([
    ['no_internet: offline', 'offline'],
    ['service_busy', 'busy'],
    ['not_found: route', 'not_yet'],
    ['sign_in: expired', 'sign_in'],
    ['http_500: boom', 'ai_unavailable'],
    [new Error('no_internet: x'), 'offline'],
  ])('%s is %s', (error, problem) => {
    expect(problemOf(error)).toBe(problem);
  });
});

describe('the history', () => {
  const result = (scope: string, timestamp: number, id?: number): MagicResult => ({ scope, period: 'all', instruction: '', text: '', noteCount: 1, timestamp, refs: [], ...(id ? { id } : {}) });
  it('gives a free identity, sorts newest first and keeps 100 per scope', () => {
    const list = withMoved([result('work', 5), result('ideas', 5)], result('work', 5), 0);
    expect(list.filter((r) => r.scope === 'work').map((r) => r.id ?? r.timestamp)).toEqual([5, 6]);
    expect(list.find((r) => r.id === 6)?.movedAt).toBe(1);
    const full = Array.from({ length: 100 }, (_, i) => result('work', 1000 + i));
    const after = withMoved([...full, result('ideas', 1)], result('work', 5000), 7);
    expect(after.filter((r) => r.scope === 'work')).toHaveLength(100);
    expect(after[0].timestamp).toBe(5000);
    expect(after.some((r) => r.timestamp === 1000)).toBe(false);
    expect(after.some((r) => r.scope === 'ideas')).toBe(true);
  });
  it.each([
    [30_000, 'Just now'],
    [5 * 60_000, '5 min ago'],
    [3 * HOUR, '3 hr ago'],
    [30 * HOUR, 'Yesterday'],
    [3 * DAY, '3 days ago'],
    [9 * DAY, '5 Mar'],
  ])('%d ms ago reads %s', (ago, text) => {
    expect(relativeTime(NOW - ago, NOW)).toBe(text);
  });
});

function manualTimers() {
  const pending: { run: () => void; ms: number }[] = [];
  const timers: Timers = {
    setTimeout: (run, ms) => pending.push({ run, ms }),
    clearTimeout: () => undefined,
    setInterval: () => 0,
    clearInterval: () => undefined,
  };
  const fire = () => pending.splice(0).forEach((p) => p.run());
  return { timers, pending, fire };
}

function setUp(entries: FolderNote[] = [note('a', NOW - HOUR), note('b', NOW - 2 * HOUR, { priority: 'High' })]) {
  const env = testEnv({ ms: NOW });
  env.bridge.answer('save_smart_folder_doc', () => null);
  const state = createMainState(env);
  state.folders.replaceFolders([folder('work', entries)]);
  const clock = manualTimers();
  let current = true;
  const magic = createMagicController({ state, isCurrent: () => current, timers: clock.timers });
  const deferred = () => {
    let resolve!: (v: unknown) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
    env.bridge.answer('kelvo_organise', () => promise);
    return { resolve, reject };
  };
  return { env, state, magic, clock, deferred, leave: () => (current = false) };
}

describe('running AI Magic', () => {
  it('sends the notes, stores the answer and moves the earlier one to the history', async () => {
    const { env, state, magic } = setUp();
    state.magic.setResult({ scope: 'work', period: 'all', instruction: 'old', text: '- [ ] old', noteCount: 1, timestamp: 1, refs: [] });
    env.bridge.answer('kelvo_organise', () => '  - [ ] Call (#1)\n');
    await magic.runMagic('work', 'today', '  ');
    const call = env.bridge.calls.find((c) => c.cmd === 'kelvo_organise')!;
    expect(call.args).toMatchObject({ instruction: DEFAULT_INSTRUCTION, scope: 'Today\'s notes in the "Work" folder' });
    expect((call.args.notes as { text: string }[]).map((n) => n.text)).toEqual(['Note b', 'Note a']);
    expect(state.magic.results.get().work).toMatchObject({ text: '- [ ] Call (#1)', noteCount: 2, refs: [{ folder: 'work', entry: 'b' }, { folder: 'work', entry: 'a' }] });
    expect(state.magic.history.get().map((r) => r.instruction)).toEqual(['old']);
    expect(magic.status.get()).toEqual({});
    expect(env.bridge.calls.some((c) => c.cmd === 'save_smart_folder_doc' && String(c.args.markdownContent).includes('Call'))).toBe(true);
  });

  it('does nothing without notes or while working', async () => {
    const { env, magic, deferred } = setUp([note('old', NOW - 3 * DAY)]);
    await magic.runMagic('work', 'today', 'x');
    expect(env.bridge.calls.filter((c) => c.cmd === 'kelvo_organise')).toHaveLength(0);
    deferred();
    void magic.runMagic('work', 'all', 'x');
    void magic.runMagic('work', 'all', 'y');
    expect(env.bridge.calls.filter((c) => c.cmd === 'kelvo_organise')).toHaveLength(1);
    expect(magic.status.get().work).toEqual({ kind: 'working', noteCount: 1, startedAt: NOW });
  });

  it.each([
    ['no_internet: down', 'offline'],
    ['service_busy', 'busy'],
  ])('a failure (%s) without an earlier result shows a basic summary', async (error, problem) => {
    const { env, state, magic } = setUp();
    env.bridge.answer('kelvo_organise', () => {
      throw error;
    });
    await magic.runMagic('work', 'all', 'sort it');
    expect(magic.status.get().work).toMatchObject({ kind: 'failed', problem, period: 'all', instruction: 'sort it' });
    expect(state.magic.results.get().work).toMatchObject({ local: true, text: '## Notes\n- [ ] **Urgent:** Note b (#1)\n- [ ] Note a (#2)' });
    expect(env.logged).toContain(`AI Magic failed: ${error}`);
  });

  it.each([[42], [''], [null]])('an answer that is not text (%j) fails and keeps the earlier result', async (answer) => {
    const { env, state, magic } = setUp();
    const earlier: MagicResult = { scope: 'work', period: 'all', instruction: '', text: '- [ ] kept', noteCount: 1, timestamp: 1, refs: [] };
    state.magic.setResult(earlier);
    env.bridge.answer('kelvo_organise', () => answer);
    await magic.runMagic('work', 'all', '');
    expect(magic.status.get().work).toMatchObject({ kind: 'failed', problem: 'ai_unavailable' });
    expect(state.magic.results.get().work).toEqual(earlier);
    expect(state.magic.history.get()).toEqual([]);
  });

  it('drops an answer after a stop, and one for a space left since', async () => {
    const { env, state, magic, deferred, leave } = setUp();
    let pending = deferred();
    const stopped = magic.runMagic('work', 'all', '');
    magic.stopMagic('work');
    expect(env.logged).toContain('AI Magic stopped');
    pending.resolve('- [ ] late');
    await stopped;
    expect(state.magic.results.get().work).toBeUndefined();
    expect(magic.status.get()).toEqual({});

    pending = deferred();
    const left = magic.runMagic('work', 'all', '');
    leave();
    pending.reject('no_internet');
    await left;
    expect(state.magic.results.get().work).toBeUndefined();
    expect(magic.status.get().work).toEqual({ kind: 'working', noteCount: 2, startedAt: NOW });
  });
});

describe('ticking tasks', () => {
  it('ticks the named notes, follows them back, and moves a finished list to the history after the delay', async () => {
    const entries = ['1', '2', '3', '4', '5'].map((id, i) => note(id, NOW - (5 - i) * HOUR));
    const { env, state, magic, clock } = setUp(entries);
    env.bridge.answer('kelvo_organise', () => '- [ ] Call the bank (#2, #5)\n- [ ] Other (#1)');
    await magic.runMagic('work', 'all', '');
    const completed = () => state.folders.smartFolders.get()[0].entries.filter((n) => n.completed).map((n) => n.id);
    const done = () => taskProgress(state.magic.results.get().work, noteLookup(state.folders.smartFolders.get())).done(0);

    magic.toggleMagicTask('work', 0);
    expect(completed()).toEqual(['2', '5']);
    expect(state.magic.results.get().work.text.split('\n')[0]).toBe('- [x] Call the bank (#2, #5)');
    state.folders.toggleFolderEntry('work', '5');
    expect(done()).toBe(false);
    expect(clock.pending).toHaveLength(0);

    state.folders.toggleFolderEntry('work', '5');
    magic.toggleMagicTask('work', 1);
    expect(clock.pending.map((p) => p.ms)).toEqual([MOVE_DELAY_MS]);
    clock.fire();
    expect(state.magic.results.get().work).toBeUndefined();
    expect(state.magic.history.get()).toHaveLength(1);
    expect(state.magic.history.get()[0].movedAt).toBe(NOW);
  });

  it('does not move a list unticked before the delay ends', async () => {
    const { env, state, magic, clock } = setUp();
    env.bridge.answer('kelvo_organise', () => '- [ ] Call (#1)');
    await magic.runMagic('work', 'all', '');
    magic.toggleMagicTask('work', 0);
    magic.toggleMagicTask('work', 0);
    clock.fire();
    expect(state.magic.results.get().work).toBeDefined();
    expect(state.magic.history.get()).toEqual([]);
  });
});

describe('the sheet and the working card', async () => {
  const { defaultPeriod, offeredPeriods, workingLine, filterDescription, periodOption, clearHistoryText } = await import('./sheet');
  const { NO_FILTER } = await import('../folders/filters');
  it.each([
    [false, { today: 0, week: 2, all: 5 }, 'week'],
    [true, { shown: 3, today: 1, week: 2, all: 5 }, 'shown'],
    [false, { today: 0, week: 0, all: 0 }, 'today'],
  ] as const)('offering shown %s preselects the first period with notes', (shown, counts, expected) => {
    expect(defaultPeriod(offeredPeriods(shown), (p) => (counts as Record<string, number>)[p] ?? 0)).toBe(expected);
  });
  it.each([
    [0, 1, 'The Kelvo Engine is organising 1 note…'],
    [2399, 4, 'The Kelvo Engine is organising 4 notes…'],
    [2400, 4, 'Turning every note into a task…'],
    [7200, 4, 'Adding the Kelvo Engine’s own ideas…'],
    [9600, 4, 'The Kelvo Engine is organising 4 notes…'],
  ])('after %d ms the line reads', (ms, n, text) => {
    expect(workingLine(ms, n)).toBe(text);
  });
  it('names the period, the filter and the history', () => {
    expect(periodOption('week', 3)).toBe('7 days · 3');
    expect(filterDescription(NO_FILTER)).toBe('');
    expect(filterDescription({ ...NO_FILTER, text: ' bank ', status: 'open', tag: 'call' })).toBe('“bank”, open, #call');
    expect(clearHistoryText(1)).toBe('Deletes 1 earlier result. Your notes stay as they are.');
  });
});

describe('running again', () => {
  it('runs a filtered result over the notes it was made from, with its filter', async () => {
    const { env, state, magic } = setUp();
    env.bridge.answer('kelvo_organise', () => '- [ ] x (#1)');
    const views = magic.views();
    await magic.runMagic('work', 'shown', 'mine', [views[1]], 'open');
    const result = state.magic.results.get().work;
    expect(result).toMatchObject({ period: 'shown', filter: 'open', refs: [{ folder: 'work', entry: 'b' }] });
    await magic.runAgain(result);
    const calls = env.bridge.calls.filter((c) => c.cmd === 'kelvo_organise');
    expect(calls[1].args).toMatchObject({ instruction: 'mine', scope: 'The 1 notes the person filtered in the "Work" folder: open' });
    expect(calls[1].args.notes).toEqual(calls[0].args.notes);
  });
});

describe('a folder deleted while AI Magic runs', () => {
  it('gets no result', async () => {
    const { env, state, magic, deferred } = setUp();
    const pending = deferred();
    const run = magic.runMagic('work', 'all', '');
    state.folders.deleteFolder('work');
    pending.resolve('- [ ] x');
    await run;
    expect(state.magic.results.get().work).toBeUndefined();
    expect(env.logged.some((l) => l.startsWith('AI Magic failed'))).toBe(false);
  });
});
