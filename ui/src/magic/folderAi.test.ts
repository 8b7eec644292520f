import { describe, expect, it } from 'vitest';
import type { Folder, FolderNote } from '../data/records';
import { testEnv } from '../data/testEnv';
import { buildNoteViews } from '../folders/noteViews';
import { createMainState } from '../state/mainState';
import { createFolderAi } from './folderAi';
import { answerPieces, folderAiNotes, isDay, narrowNotes, plainAnswer, rangeText, readAsk, readFind } from './folderNotes';

const NOW = new Date(2026, 2, 14, 10, 30).getTime();
const DAY = 86_400_000;

function note(id: string, at: number | null, patch: Partial<FolderNote> = {}): FolderNote {
  return { id, timestamp: '9:00 AM', createdAt: at === null ? '' : new Date(at).toISOString(), rawText: '', polishedText: `Note ${id}`, subject: '', priority: 'Normal', completed: false, ...patch };
}
const work = (entries: FolderNote[]): Folder => ({ id: 'work', name: 'Work', description: '', createdAt: 'Today', entries });

describe('the note list of a folder question', () => {
  it('skips blank notes, keeps the newest, numbers them oldest first with their fields', () => {
    const at = new Date(2026, 2, 13, 8, 5).getTime();
    const views = buildNoteViews([work([note('a', at, { tags: ['call', 'bogus'], appName: 'Mail' }), note('blank', at + 1000, { polishedText: '  ', rawText: '' }), note('b', null, { polishedText: '', rawText: ' raw b ', completed: true })])], [], NOW);
    expect(folderAiNotes(views).notes).toEqual([
      { ref: 1, folder: 'Work', date: '', time: '9:00 AM', app: '', text: 'raw b', done: true },
      { ref: 2, folder: 'Work', date: '2026-03-13', time: '08:05', app: 'Mail', text: 'Note a', done: false, tags: ['call'] },
    ]);
    const many = buildNoteViews([work(Array.from({ length: 120 }, (_, i) => note(`n${i}`, NOW - i * 60_000)))], [], NOW);
    const tags = folderAiNotes(many, 100);
    expect(tags.notes).toHaveLength(100);
    expect(tags.views[99].entry.id).toBe('n0');
  });
});

describe('the find answer', () => {
  it.each([
    [{ from: '2026-03-10', to: '2026-03-12' }, { from: '2026-03-10', to: '2026-03-12', words: [] }],
    [{ from: '2026-03-12', to: '2026-03-10', words: ['Çay', 1], people: ['Ana'] }, { from: '2026-03-10', to: '2026-03-12', words: ['cay', 'ana'] }],
    [{ from: '2026-02-30', to: '2026-03-01' }, null],
    [{ from: '10/03/2026', to: '2026-03-12' }, null],
    [{ words: ['x'] }, null],
    ['text', null],
  ])('%j reads as %j', (answer, expected) => {
    expect(readFind(answer)).toEqual(expected);
  });
  it('narrows to dated notes in the range, and by words only past 300', () => {
    const views = buildNoteViews([work([note('in', NOW - DAY), note('out', NOW - 5 * DAY), note('undated', null)])], [], NOW);
    expect(narrowNotes(views, { from: '2026-03-12', to: '2026-03-13', words: ['nothing'] }).map((v) => v.entry.id)).toEqual(['in']);
    const many = buildNoteViews([work(Array.from({ length: 301 }, (_, i) => note(`n${i}`, NOW - i * 1000, { polishedText: i === 7 ? 'Café bill' : 'x' })))], [], NOW);
    expect(narrowNotes(many, { from: '2026-03-14', to: '2026-03-14', words: ['cafe'] }).map((v) => v.entry.id)).toEqual(['n7']);
    expect(rangeText('2026-03-13', '2026-03-13')).toBe('Fri 13 Mar');
    expect(rangeText('2026-03-09', '2026-03-13')).toBe('Mon 9 Mar – Fri 13 Mar');
    expect(isDay('2026-02-29')).toBe(false);
  });
});

describe('the ask answer', () => {
  it.each([
    [{ text: ' Yes ', refs: [3, 3, 99, 0, 1.5, '2', 1] }, { text: 'Yes', refs: [3, 1], found: true }],
    [{ text: 'No', found: false }, { text: 'No', refs: [], found: false }],
    [{ text: 'Many', refs: Array.from({ length: 12 }, (_, i) => i + 1) }, { text: 'Many', refs: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], found: true }],
    [{ text: '  ' }, null],
    [{ refs: [1] }, null],
    ['Yes', null],
  ])('%j reads as %j', (answer, expected) => {
    expect(readAsk(answer, 10)).toEqual(expected);
  });
  it('splits reference groups out of a line and writes plain text', () => {
    expect(answerPieces('Pay rent *(#3, #5)* today (#1)')).toEqual([{ text: 'Pay rent ' }, { refs: [3, 5] }, { text: ' today ' }, { refs: [1] }]);
    expect(plainAnswer('## **Plan**\n- [ ] Call (#2)\n* [x] Done *(#1; 3)*')).toBe('Plan\n- Call\n- Done');
  });
});

function setUp(entries: FolderNote[]) {
  const env = testEnv({ ms: NOW });
  env.bridge.answer('save_smart_folder_doc', () => null);
  const state = createMainState(env);
  state.folders.replaceFolders([work(entries)]);
  let current = true;
  const ai = createFolderAi({ state, isCurrent: () => current });
  return { env, state, ai, leave: () => (current = false) };
}

const requests = (env: ReturnType<typeof testEnv>) => env.bridge.calls.filter((c) => c.cmd === 'kelvo_folder_ai').map((c) => c.args as { task: string; request: Record<string, unknown> });

describe('asking a folder', () => {
  it('narrows by the find answer, asks with the range and maps the cited notes', async () => {
    const { env, ai } = setUp([note('old', NOW - 9 * DAY), note('y1', NOW - DAY), note('y2', NOW - DAY + 1000)]);
    env.bridge.answer('kelvo_folder_ai', (args) =>
      (args as { task: string }).task === 'find' ? { from: '2026-03-13', to: '2026-03-13' } : { text: 'It was **done** (#2)', refs: [2, 2, 9] },
    );
    await ai.ask('work', '  what happened yesterday? ', null);
    const [find, ask] = requests(env);
    expect(find).toMatchObject({ task: 'find', request: { question: 'what happened yesterday?', folders: 'Work' } });
    expect(ask.request).toMatchObject({ scope: '2 notes from the "Work" folder (Fri 13 Mar)' });
    expect((ask.request.notes as { text: string }[]).map((n) => n.text)).toEqual(['Note y1', 'Note y2']);
    expect(ai.results.get().work).toMatchObject({ kind: 'answer', searched: 'Fri 13 Mar', noteCount: 2, cited: [{ number: 2, folderId: 'work', noteId: 'y2' }], found: true });
    expect(ai.status.get()).toEqual({});
  });

  it('asks over every note when find fails, and skips find while filtering', async () => {
    const { env, ai } = setUp([note('a', NOW - DAY), note('b', NOW)]);
    env.bridge.answer('kelvo_folder_ai', (args) => {
      if ((args as { task: string }).task === 'find') throw 'service_busy';
      return { text: 'Answer' };
    });
    await ai.ask('work', 'q', null);
    expect(requests(env).map((r) => r.task)).toEqual(['find', 'ask']);
    expect(requests(env)[1].request.scope).toBe('2 notes from the "Work" folder');
    expect(env.logged).toContain('folder ai find failed: service_busy');
    const views = buildNoteViews([work([note('b', NOW)])], [], NOW);
    await ai.ask('work', 'q2', views);
    expect(requests(env).map((r) => r.task)).toEqual(['find', 'ask', 'ask']);
  });

  it.each([
    ['no_internet: down', 'offline'],
    ['sign_in', 'sign_in'],
    [{ text: '' }, 'ai_unavailable'],
  ])('a failing ask (%j) shows %s, keeps nothing half made, and tries again', async (failure, problem) => {
    const { env, ai } = setUp([note('a', NOW)]);
    env.bridge.answer('kelvo_folder_ai', (args) => {
      if ((args as { task: string }).task === 'find') return null;
      if (typeof failure === 'string') throw failure;
      return failure;
    });
    await ai.ask('work', 'q', null);
    expect(ai.status.get().work).toEqual({ kind: 'failed', task: 'ask', problem });
    expect(ai.results.get().work).toBeUndefined();
    expect(env.logged.some((l) => l.startsWith('folder ai ask failed: '))).toBe(true);
    env.bridge.answer('kelvo_folder_ai', () => ({ text: 'Fine' }));
    ai.retry('work');
    await new Promise((r) => setTimeout(r, 0));
    expect(ai.results.get().work).toMatchObject({ answer: 'Fine' });
  });

  it('drops an answer for a closed card or a space left since', async () => {
    const { env, ai, leave } = setUp([note('a', NOW)]);
    let release!: (v: unknown) => void;
    env.bridge.answer('kelvo_folder_ai', (args) => ((args as { task: string }).task === 'find' ? null : new Promise((r) => (release = r))));
    const closed = ai.ask('work', 'q', null);
    await new Promise((r) => setTimeout(r, 0));
    expect(ai.status.get().work).toMatchObject({ kind: 'working', noteCount: 1 });
    void ai.ask('work', 'again', null);
    expect(requests(env)).toHaveLength(2);
    ai.dismiss('work');
    release({ text: 'late' });
    await closed;
    expect(ai.results.get().work).toBeUndefined();

    const left = ai.ask('work', 'q', null);
    await new Promise((r) => setTimeout(r, 0));
    leave();
    release({ text: 'late' });
    await left;
    expect(ai.results.get().work).toBeUndefined();
  });

  it('drops an answer for a folder deleted meanwhile, and leaves no working status behind', async () => {
    const { env, state, ai } = setUp([note('a', NOW)]);
    let release!: (v: unknown) => void;
    env.bridge.answer('kelvo_folder_ai', (args) => ((args as { task: string }).task === 'find' ? null : new Promise((r) => (release = r))));
    const asking = ai.ask('work', 'q', null);
    await new Promise((r) => setTimeout(r, 0));
    state.folders.replaceFolders([]);
    release({ text: 'late' });
    await asking;
    expect([ai.results.get().work, ai.status.get().work]).toEqual([undefined, undefined]);
  });
});

describe('the weekly briefing', async () => {
  const { readBriefing, briefingNotes } = await import('./briefing');
  it('reads a briefing, dropping empty entries, bad dates, bad times and unknown notes', () => {
    const answer = {
      briefing: {
        summary: ' Busy week ',
        decisions: [{ text: 'Go ahead', refs: [1, 1, 7] }, { text: ' ' }],
        open_tasks: [{ text: 'Send invoice', who: 'Ana', due: '2026-03-20', refs: [2] }, { text: 'Later', due: 'Friday' }],
        people: [{ name: 'Ana', about: 'client', refs: [] }, { about: 'nameless' }],
        deadlines: [{ text: 'Tax', date: '2026-02-30', time: '25:00', refs: [1] }],
      },
    };
    expect(readBriefing(answer, 2)).toEqual({
      summary: 'Busy week',
      decisions: [{ text: 'Go ahead', refs: [1] }],
      openTasks: [
        { text: 'Send invoice', who: 'Ana', date: '2026-03-20', refs: [2] },
        { text: 'Later', who: '', date: '', refs: [] },
      ],
      people: [{ text: 'Ana', who: 'client', refs: [] }],
      deadlines: [{ text: 'Tax', date: '', time: '', refs: [1] }],
    });
    expect(readBriefing({ briefing: { summary: '' } }, 2)).toBeNull();
    expect(readBriefing({ summary: 'x' }, 2)).toBeNull();
  });
  it('reads the shown notes, else this week, else everything', () => {
    const views = buildNoteViews([work([note('week', NOW - DAY), note('old', NOW - 30 * DAY)])], [], NOW);
    expect(briefingNotes(views, [views[1]], 'open', NOW, 'en-GB')).toMatchObject({ described: 'open', views: [views[1]] });
    expect(briefingNotes(views, null, null, NOW, 'en-GB')).toMatchObject({ described: 'This week', views: [views[0]] });
    expect(briefingNotes(views.slice(1), null, null, NOW, 'en-GB')).toMatchObject({ described: null, views: [views[1]] });
  });
  it('asks for this week, and puts a dated task in Coming up once', async () => {
    const { env, state, ai } = setUp([note('a', NOW - DAY), note('b', NOW)]);
    env.bridge.answer('kelvo_folder_ai', () => ({ briefing: { summary: 'S', open_tasks: [{ text: 'Send invoice', due: '2026-03-20', refs: [2] }] } }));
    await ai.briefing('work', null, null);
    expect(requests(env)[0]).toMatchObject({ task: 'briefing', request: { scope: '2 notes from the "Work" folder (This week)' } });
    ai.schedule('work', 'openTasks', 0);
    const b = () => state.folders.smartFolders.get()[0].entries.find((n) => n.id === 'b');
    expect(b()?.when).toEqual({ date: '2026-03-20', time: '', text: 'Send invoice' });
    state.folders.setNoteWhen('work', 'b', null);
    ai.schedule('work', 'openTasks', 0);
    expect(b()?.when).toBeUndefined();
  });
  it('a briefing without content fails clearly', async () => {
    const { env, ai } = setUp([note('a', NOW)]);
    env.bridge.answer('kelvo_folder_ai', () => ({ text: 'not a briefing' }));
    await ai.briefing('work', null, null);
    expect(ai.status.get().work).toEqual({ kind: 'failed', task: 'briefing', problem: 'ai_unavailable' });
    expect(env.logged).toContain('folder ai briefing failed: ai_unavailable');
  });
});

describe('smart tags', async () => {
  const { readTags, tagNotes } = await import('./smartTags');
  const when = { date: '2026-03-20', time: '09:00', text: ' Friday ' };
  it.each([
    ['keeps the first four known tags, five trimmed people, a checked when', { tags: [{ ref: 1, tags: ['urgent', 'call', 'call', 'task', 'idea', 'money', 'meeting'], people: [' Ana ', 'Ana', 'Bo', 'Cy', 'Di', 'Ed', 'Fy'], when }] }, [{ ref: 1, smart: { tags: ['call', 'task', 'idea', 'money'], people: ['Ana', 'Bo', 'Cy', 'Di', 'Ed'], when: { date: '2026-03-20', time: '09:00', text: 'Friday' } } }]],
    ['an item with nothing usable changes nothing', { tags: [{ ref: 2, tags: ['urgent'], people: ['  '] }] }, []],
    ['an empty time is allowed', { tags: [{ ref: 2, when: { date: '2026-03-20', time: '', text: 'x' } }] }, [{ ref: 2, smart: { when: { date: '2026-03-20', time: '', text: 'x' } } }]],
    ['not a date', { tags: [{ ref: 1, tags: ['call'] }, { ref: 2, when: { date: '2026-02-30', time: '', text: '' } }] }, null],
    ['not a time', { tags: [{ ref: 1, when: { date: '2026-03-20', time: '25:00', text: '' } }] }, null],
    ['a note outside the list', { tags: [{ ref: 1, tags: ['call'] }, { ref: 3, tags: ['idea'] }] }, null],
    ['a note named twice', { tags: [{ ref: 1, tags: ['call'] }, { ref: 1, tags: ['idea'] }] }, null],
    ['tags that are not a list', { tags: [{ ref: 1, tags: 'call' }] }, null],
    ['no list at all', { text: 'Tagged!' }, null],
    ['not an object', 'tags', null],
  ])('%s', (_what, answer, expected) => {
    expect(readTags(answer, 2)).toEqual(expected);
  });

  it('sends only untagged notes without when, 100 at most', () => {
    const views = buildNoteViews(
      [work([note('tagged', NOW, { tags: ['call'] }), note('dated', NOW - 1000, { when: { date: '2026-03-20', time: '', text: '' } }), ...Array.from({ length: 105 }, (_, i) => note(`n${i}`, NOW - (i + 2) * 1000))])],
      [],
      NOW,
    );
    const list = tagNotes(views);
    expect(list.notes).toHaveLength(100);
    expect(list.views.map((v) => v.entry.id)).not.toContain('tagged');
    expect(list.views.map((v) => v.entry.id)).not.toContain('dated');
    expect(list.views[99].entry.id).toBe('n0');
  });

  const views = (state: ReturnType<typeof setUp>['state']) => buildNoteViews(state.folders.smartFolders.get(), [], NOW);
  const entry = (state: ReturnType<typeof setUp>['state'], id: string) => state.folders.smartFolders.get()[0]?.entries.find((n) => n.id === id);

  it('tags the notes the answer names and says how many', async () => {
    const { env, state, ai } = setUp([note('a', NOW - DAY), note('b', NOW), note('c', NOW - 2 * DAY, { tags: ['idea'] })]);
    env.bridge.answer('kelvo_folder_ai', () => ({ tags: [{ ref: 2, tags: ['call'], people: ['Ana'] }, { ref: 1, when: { date: '2026-03-20', time: '', text: 'Friday' } }] }));
    await ai.tag('work', views(state));
    expect(requests(env)[0]).toMatchObject({ task: 'tag', request: { notes: [{ ref: 1, text: 'Note a' }, { ref: 2, text: 'Note b' }] } });
    expect(requests(env)[0].request.today).toEqual(expect.any(String));
    expect(entry(state, 'b')).toMatchObject({ tags: ['call'], people: ['Ana'] });
    expect(entry(state, 'a')?.when).toEqual({ date: '2026-03-20', time: '', text: 'Friday' });
    expect(ai.results.get().work).toEqual({ kind: 'tagged', count: 2, at: NOW });
    expect(ai.status.get()).toEqual({});
  });

  it.each([
    ['a partial answer', () => ({ tags: [{ ref: 1, tags: ['call'] }, { ref: 7, tags: ['idea'] }] }), 'ai_unavailable'],
    ['an answer without tags', () => ({ text: 'done' }), 'ai_unavailable'],
    ['no internet', () => Promise.reject('no_internet: down'), 'offline'],
  ])('%s fails clearly and changes no note', async (_what, answer, problem) => {
    const { env, state, ai } = setUp([note('a', NOW)]);
    const before = JSON.stringify(state.folders.smartFolders.get());
    env.bridge.answer('kelvo_folder_ai', answer);
    await ai.tag('work', views(state));
    expect(ai.status.get().work).toEqual({ kind: 'failed', task: 'tag', problem });
    expect(ai.results.get().work).toBeUndefined();
    expect(JSON.stringify(state.folders.smartFolders.get())).toBe(before);
    expect(env.logged.some((l) => l.startsWith('folder ai tag failed: '))).toBe(true);
  });

  it.each([
    ['Stop', (s: ReturnType<typeof setUp>) => s.ai.dismiss('work')],
    ['a space change', (s: ReturnType<typeof setUp>) => s.leave()],
    ['the folder deleted', (s: ReturnType<typeof setUp>) => s.state.folders.replaceFolders([])],
  ])('drops an answer that comes after %s', async (_what, interrupt) => {
    const set = setUp([note('a', NOW)]);
    let release!: (v: unknown) => void;
    set.env.bridge.answer('kelvo_folder_ai', () => new Promise((r) => (release = r)));
    const running = set.ai.tag('work', views(set.state));
    await new Promise((r) => setTimeout(r, 0));
    expect(set.ai.status.get().work).toEqual({ kind: 'working', task: 'tag', noteCount: 1 });
    interrupt(set);
    release({ tags: [{ ref: 1, tags: ['call'] }] });
    await running;
    expect(set.ai.results.get().work).toBeUndefined();
    expect(set.state.folders.smartFolders.get().flatMap((f) => f.entries).some((n) => n.tags)).toBe(false);
  });
});

describe('writing from notes', async () => {
  const { readWriting, writingNote, pickedText, cleanInstruction } = await import('./writing');
  it.each([
    ['takes the format it names', { format: 'Minutes', title: ' Sync ', text: ' - [ ] Send (#1)\n', refs: [1, 1, 5] }, 'email', { format: 'minutes', title: 'Sync', text: '- [ ] Send (#1)', refs: [1] }],
    ['an unknown format is the one asked for', { format: 'poem', text: 'Hi' }, 'post', { format: 'post', title: '', text: 'Hi', refs: [] }],
    ['no text is no writing', { title: 'T', text: '  ' }, 'email', null],
    ['not an object', 'Hi', 'email', null],
  ] as const)('%s', (_what, answer, requested, expected) => {
    expect(readWriting(answer, requested, 2)).toEqual(expected);
  });
  it('files the title and the body, plain for task lists; counts the picked notes', () => {
    expect(writingNote({ format: 'report', title: 'Week', text: '## **Done**\n- [x] Rent (#1)\n- [ ] Bank', refs: [] })).toBe('Week\n\nDone\n☑ Rent\n☐ Bank');
    expect(writingNote({ format: 'email', title: 'Hello', text: 'Dear **Ana**', refs: [] })).toBe('Hello\n\nDear **Ana**');
    expect([0, 1, 2].map(pickedText)).toEqual(['Tap the notes to use', '1 note picked', '2 notes picked']);
    expect(cleanInstruction('   ')).toBeNull();
    expect(cleanInstruction(` ${'x'.repeat(1200)}`)).toHaveLength(1000);
  });

  const views = (state: ReturnType<typeof setUp>['state']) => buildNoteViews(state.folders.smartFolders.get(), [], NOW);

  it('sends the picked notes oldest first with the format and instruction, and saves the result once', async () => {
    const { env, state, ai } = setUp([note('a', NOW - DAY), note('b', NOW), note('c', NOW - 2 * DAY)]);
    env.bridge.answer('kelvo_folder_ai', () => ({ format: 'email', title: 'Update', text: 'All good.', refs: [1] }));
    await ai.write('work', views(state), 'email', 'x');
    expect(requests(env)).toHaveLength(0);
    ai.startPicking('work');
    ai.togglePick('work', 'b');
    ai.togglePick('work', 'c');
    ai.togglePick('work', 'a');
    ai.togglePick('work', 'a');
    await ai.write('work', views(state), 'minutes', '  To Sarah  ');
    expect(requests(env)[0]).toMatchObject({ task: 'write', request: { format: 'minutes', style: 'professional', scope: '2 notes from the "Work" folder (2 picked notes)', instruction: 'To Sarah' } });
    expect((requests(env)[0].request.notes as { text: string }[]).map((n) => n.text)).toEqual(['Note c', 'Note b']);
    expect(ai.picking.get()).toBeNull();
    expect(ai.results.get().work).toMatchObject({ kind: 'written', noteCount: 2, saved: false, writing: { format: 'email', title: 'Update' } });
    ai.saveWriting('work');
    ai.saveWriting('work');
    const filed = state.folders.smartFolders.get()[0].entries.filter((n) => n.appName === 'AI Magic');
    expect(filed.map((n) => n.rawText)).toEqual(['Update\n\nAll good.']);
    expect(ai.results.get().work).toMatchObject({ saved: true });
  });

  it('leaves the instruction out when blank; a failure says so and Try again picks the same notes', async () => {
    const { env, state, ai } = setUp([note('a', NOW)]);
    env.bridge.answer('kelvo_folder_ai', () => Promise.reject('service_busy'));
    ai.startPicking('work');
    ai.togglePick('work', 'a');
    await ai.write('work', views(state), 'post', '  ');
    expect(requests(env)[0].request).not.toHaveProperty('instruction');
    expect(ai.status.get().work).toEqual({ kind: 'failed', task: 'write', problem: 'busy' });
    expect(env.logged).toContain('folder ai write failed: service_busy');
    env.bridge.answer('kelvo_folder_ai', () => ({ text: 'Post' }));
    ai.retry('work');
    await new Promise((r) => setTimeout(r, 0));
    expect(requests(env)).toHaveLength(2);
    expect(ai.results.get().work).toMatchObject({ kind: 'written', writing: { format: 'post', text: 'Post' } });
  });

  it('drops a writing that comes after Stop or the folder deleted', async () => {
    const { env, state, ai } = setUp([note('a', NOW)]);
    let release!: (v: unknown) => void;
    env.bridge.answer('kelvo_folder_ai', () => new Promise((r) => (release = r)));
    ai.startPicking('work');
    ai.togglePick('work', 'a');
    const stopped = ai.write('work', views(state), 'email', '');
    ai.dismiss('work');
    release({ text: 'late' });
    await stopped;
    expect(ai.results.get().work).toBeUndefined();
    ai.startPicking('work');
    ai.togglePick('work', 'a');
    const deleted = ai.write('work', views(state), 'email', '');
    state.folders.replaceFolders([]);
    release({ text: 'late' });
    await deleted;
    expect(ai.results.get().work).toBeUndefined();
    expect(ai.status.get().work).toBeUndefined();
  });
});
