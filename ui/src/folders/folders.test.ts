import { describe, expect, it } from 'vitest';
import type { Folder, FolderNote, HistoryRecord } from '../data/records';
import { captureNotice, noteSeen, shortText, startCapture } from './capture';
import { asksPermission, bellOn, upcoming, whenLabel } from './comingUp';
import { dayStrip, dotCount } from './dayStrip';
import { dayKey, dayLabel, thisWeek, weekStartDay } from './days';
import { appOptions, filterActive, filterNotes, NO_FILTER, showsAppMenu, tagOptions, toggleDay, toggleWeek, type NoteFilter } from './filters';
import { groupNotes, rowTime, summaryText } from './groups';
import { folderCount, idTime, listTime, pastNotes, searchFolders } from './lists';
import { appAbsent, buildNoteViews } from './noteViews';

const at = (m: number, d: number, h = 9, min = 0, s = 0, y = 2026) => new Date(y, m - 1, d, h, min, s).getTime();
const NOW = at(3, 16, 12); // Monday 16 March 2026, noon
const TODAY = dayKey(NOW);

let seq = 0;
function note(patch: Partial<FolderNote> & { ms?: number | null } = {}): FolderNote {
  seq += 1;
  const { ms = NOW - seq * 60_000, ...rest } = patch;
  return {
    id: `entry-x${seq}`,
    timestamp: '09:00',
    createdAt: ms === null ? '' : new Date(ms).toISOString(),
    rawText: `raw ${seq}`,
    polishedText: `note ${seq}`,
    subject: '',
    priority: 'Normal',
    completed: false,
    ...rest,
  };
}
const folder = (id: string, entries: FolderNote[], patch: Partial<Folder> = {}): Folder => ({ id, name: id === 'saved-messages' ? 'Saved Messages' : id[0].toUpperCase() + id.slice(1), description: '', createdAt: '', entries, ...patch });
const history = (ms: number, appName: string, id = String(ms)): HistoryRecord => ({ id, timestamp: '', rawText: '', polishedText: '', style: '', appName, latencyMs: 0, createdAt: '' });

describe('note views', () => {
  it.each([
    ['', true],
    ['Unknown', true],
    ['Kelvo Flow', true],
    ['kelvo-flow', true],
    ['KELVOFLOW', true],
    ['Notes', false],
    ['Kelvo Flow Helper', false],
  ])('application %j counts as absent: %s', (name, absent) => {
    expect(appAbsent(name)).toBe(absent);
  });

  it.each([
    ['3 s after', at(3, 16, 10, 0, 5), 'Notes'],
    ['7 s after', at(3, 16, 10, 0, 9), ''],
    ['3 s before', at(3, 15, 23, 59, 59) + 3000 - 1000, ''],
  ])('a note of 10:00:02 without an app and a dictation %s', (_label, historyMs, expected) => {
    const n = note({ ms: at(3, 16, 10, 0, 2) });
    const [view] = buildNoteViews([folder('work', [n])], [history(historyMs, 'Notes')], NOW);
    expect(view.app).toBe(expected);
    expect(view.inferred).toBe(expected !== '');
  });

  it('lends the closest qualifying app, never from an id that is not a time, never over an own app', () => {
    const ms = at(3, 16, 10);
    const plain = note({ ms });
    const own = note({ ms, appName: 'Mail' });
    const views = buildNoteViews(
      [folder('work', [plain, own])],
      [history(ms + 1000, 'Slack', 'saved-1'), history(ms + 4000, 'Safari'), history(ms - 2000, 'Notes'), history(ms + 500, 'Unknown')],
      NOW,
    );
    expect(views.find((v) => v.entry === plain)?.app).toBe('Notes');
    expect(views.find((v) => v.entry === own)).toMatchObject({ app: 'Mail', inferred: false });
  });

  it('sorts newest first with undated notes last, and gives each its local day', () => {
    const a = note({ ms: at(3, 10) });
    const b = note({ ms: null, id: 'entry-undated' });
    const c = note({ ms: at(3, 14, 23, 30) });
    const views = buildNoteViews([folder('work', [a, b]), folder('ideas', [c])], [], NOW);
    expect(views.map((v) => [v.entry.id, v.day, v.folderName])).toEqual([
      [c.id, '2026-03-14', 'Ideas'],
      [a.id, '2026-03-10', 'Work'],
      ['entry-undated', null, 'Work'],
    ]);
  });
});

describe('the folder filter', () => {
  const n = {
    today: note({ ms: at(3, 16, 8), polishedText: 'Buy café beans', people: ['Zoë'] }),
    sunday: note({ ms: at(3, 15, 8), completed: true, tags: ['follow_up'], appName: 'Mail' }),
    lastWeek: note({ ms: at(3, 9, 8), pinned: true, tags: ['money'], appName: 'Mail' }),
    undated: note({ ms: null, id: 'entry-old' }),
    other: note({ ms: at(3, 16, 7), polishedText: 'cafe elsewhere' }),
  };
  const views = buildNoteViews([folder('work', [n.today, n.sunday, n.lastWeek, n.undated]), folder('ideas', [n.other])], [history(at(3, 16, 8, 0, 2), 'Safari')], NOW);
  const ids = (f: Partial<NoteFilter>) => filterNotes(views, 'work', { ...NO_FILTER, ...f }).map((v) => v.entry.id);

  it.each<[string, Partial<NoteFilter>, FolderNote[]]>([
    ['nothing set: the folder only', {}, [n.today, n.sunday, n.lastWeek, n.undated]],
    ['a search for cafe finds Café', { text: 'cafe' }, [n.today]],
    ['every word must occur, in any order', { text: 'BEANS  buy' }, [n.today]],
    ['people are searched', { text: 'zoe' }, [n.today]],
    ['the inferred app is searched', { text: 'safari' }, [n.today]],
    ['a word that occurs nowhere', { text: 'cafe tea' }, []],
    ['one day', { day: '2026-03-15' }, [n.sunday]],
    ['a range, both ends inclusive; undated notes never pass', { from: '2026-03-09', to: '2026-03-15' }, [n.sunday, n.lastWeek]],
    ['to do', { status: 'open' }, [n.today, n.lastWeek, n.undated]],
    ['done', { status: 'done' }, [n.sunday]],
    ['an app', { app: 'Mail' }, [n.sunday, n.lastWeek]],
    ['notes with no app', { app: '' }, [n.undated]],
    ['pinned', { pinned: true }, [n.lastWeek]],
    ['a tag written with a dash and a #', { tag: '#follow_up' }, [n.sunday]],
    ['all at once', { status: 'open', app: 'Mail', pinned: true, tag: 'money', from: '2026-03-01', to: TODAY }, [n.lastWeek]],
  ])('%s', (_label, f, expected) => {
    expect(ids(f)).toEqual(expected.map((e) => e.id));
  });

  it.each<[Partial<NoteFilter>, boolean]>([
    [{}, false],
    [{ text: '   ' }, false],
    [{ text: 'x' }, true],
    [{ day: TODAY }, true],
    [{ from: TODAY }, true],
    [{ status: 'done' }, true],
    [{ app: '' }, true],
    [{ pinned: true }, true],
    [{ tag: 'money' }, true],
  ])('%j counts as active or not', (f, active) => {
    expect(filterActive({ ...NO_FILTER, ...f })).toBe(active);
  });

  it('a day tapped twice clears it, and a day and the week replace each other', () => {
    const week = { from: '2026-03-16', to: TODAY };
    const day = toggleDay(NO_FILTER, '2026-03-15');
    expect(day.day).toBe('2026-03-15');
    expect(toggleDay(day, '2026-03-15').day).toBeNull();
    const weekOn = toggleWeek(day, week);
    expect(weekOn).toMatchObject({ day: null, ...week });
    expect(toggleWeek(weekOn, week)).toMatchObject({ from: null, to: null });
    expect(toggleDay(weekOn, TODAY)).toMatchObject({ day: TODAY, from: null, to: null });
  });

  it('offers apps by count then name, and tags with dashes', () => {
    const work = views.filter((v) => v.folderId === 'work');
    expect(appOptions(work).map((o) => o.label)).toEqual(['Mail · 2', 'No app · 1', 'Safari · 1']);
    expect(tagOptions(work).map((o) => o.label)).toEqual(['#follow-up · 1', '#money · 1']);
    expect(showsAppMenu(work.filter((v) => v.app === 'Mail'), NO_FILTER)).toBe(false);
    expect(showsAppMenu(work.filter((v) => v.app === 'Mail'), { ...NO_FILTER, app: 'Mail' })).toBe(true);
    expect(showsAppMenu(work, NO_FILTER)).toBe(true);
  });
});

describe('weeks', () => {
  it.each([
    ['en-GB', 1, '2026-03-16'],
    ['en-US', 7, '2026-03-15'],
    ['xx-unknown', 1, '2026-03-16'],
  ])('%s starts the week on day %i', (locale, first, from) => {
    expect(weekStartDay(locale)).toBe(first);
    expect(thisWeek('2026-03-17', locale)).toEqual({ from, to: '2026-03-17' });
  });

  it('a week that starts today is one day long', () => {
    expect(thisWeek('2026-03-16', 'en-GB')).toEqual({ from: '2026-03-16', to: '2026-03-16' });
  });
});

describe('groups and summary', () => {
  const open1 = note({ ms: at(3, 16, 11, 50) });
  const open2 = note({ ms: at(3, 15, 9, 5) });
  const pinned = note({ ms: at(3, 2, 9), pinned: true });
  const donePinned = note({ ms: at(3, 16, 9), completed: true, pinned: true });
  const undated = note({ ms: null, id: 'entry-none', timestamp: '07:15' });
  const list = [open1, open2, pinned, donePinned, undated];

  it('pinned open notes first, then days newest first and undated last, then done', () => {
    const views = buildNoteViews([folder('work', list)], [], NOW);
    expect(groupNotes(views, false, TODAY, 'en-GB').map((g) => [g.title, g.notes.map((v) => v.entry.id)])).toEqual([
      ['Pinned · 1', [pinned.id]],
      ['Today · 1', [open1.id]],
      ['Yesterday · 1', [open2.id]],
      ['No date · 1', ['entry-none']],
      ['Done · 1', [donePinned.id]],
    ]);
  });

  it('in Saved Messages completed notes stay in their day and there is no Done group', () => {
    const views = buildNoteViews([folder('saved-messages', list)], [], NOW);
    const titles = groupNotes(views, true, TODAY, 'en-GB').map((g) => g.title);
    expect(titles).toEqual(['Pinned · 2', 'Today · 1', 'Yesterday · 1', 'No date · 1']);
  });

  it.each([
    ['2026-03-12', 'Thursday 12 March'],
    ['2025-12-31', 'Wednesday 31 December 2025'],
  ])('day %s reads %s', (day, label) => {
    expect(dayLabel(day, TODAY, 'en-GB')).toBe(label);
  });

  it('ticking the last open note of a filtered day: done only when no filter is active', () => {
    const a = note({ ms: at(3, 15, 9), completed: true });
    const b = note({ ms: at(3, 14, 9), completed: true });
    const views = buildNoteViews([folder('work', [a, b])], [], NOW);
    const day = { ...NO_FILTER, day: '2026-03-15' };
    const shown = filterNotes(views, 'work', day);
    expect(groupNotes(shown, false, TODAY, 'en-GB').map((g) => g.title)).toEqual(['Done · 1']);
    expect(summaryText(views, shown, false, filterActive(day))).toBe('1 note');
    expect(summaryText(views, views, false, false)).toBe('Every task here is done. Nice work!');
  });

  it.each<[string, boolean, boolean, string]>([
    ['tasks', false, false, '2 to do · 1 done'],
    ['a filter', false, true, '3 notes'],
    ['Saved Messages', true, false, '3 notes'],
  ])('summary with %s', (_label, saved, filtering, text) => {
    const views = buildNoteViews([folder('work', [note(), note(), note({ completed: true })])], [], NOW);
    expect(summaryText(views, views, saved, filtering)).toBe(text);
  });

  it.each<[string, number | null, 'day' | 'pinned' | 'done', string]>([
    ['today, minutes ago', at(3, 16, 11, 35), 'day', '25 min ago'],
    ['today, hours ago', at(3, 16, 9, 10), 'done', '2 hr ago'],
    ['another day in a day group', at(3, 12, 8, 5), 'day', '08:05'],
    ['another day pinned', at(3, 12, 8, 5), 'pinned', 'Thu 12 Mar'],
    ['last year done', at(12, 30, 8, 5, 0, 2025), 'done', '30 Dec 2025'],
    ['undated', null, 'day', '07:15'],
  ])('row time: %s', (_label, ms, kind, text) => {
    const [view] = buildNoteViews([folder('work', [note({ ms, timestamp: '07:15', id: ms === null ? 'entry-u' : undefined })])], [], NOW);
    expect(rowTime(view, kind, NOW, TODAY, 'en-GB')).toBe(text);
  });
});

describe('the day strip', () => {
  it.each([
    [0, 0],
    [1, 1],
    [2, 2],
    [4, 2],
    [5, 3],
    [40, 3],
  ])('%i notes draw %i dots', (n, dots) => expect(dotCount(n)).toBe(dots));

  it('runs 28 days up to today when the notes are recent', () => {
    const views = buildNoteViews([folder('work', [note({ ms: at(3, 15, 9) }), note({ ms: at(3, 15, 10) })])], [], NOW);
    const cells = dayStrip(views, TODAY, 'en-GB');
    expect(cells).toHaveLength(28);
    expect(cells[0].day).toBe('2026-02-17');
    expect(cells[cells.length - 1]).toMatchObject({ day: TODAY, label: 'Today', count: 0, dots: 0 });
    expect(cells[cells.length - 2]).toMatchObject({ label: 'Sun', dayNumber: 15, count: 2, dots: 2, name: 'Sunday 15 March: 2 notes' });
  });

  it('starts at the first note of a folder whose notes date from two months ago', () => {
    const views = buildNoteViews([folder('work', [note({ ms: at(1, 14, 9) }), note({ ms: at(1, 20, 9) })])], [], NOW);
    const cells = dayStrip(views, TODAY, 'en-GB');
    expect(cells[0]).toMatchObject({ day: '2026-01-14', count: 1, name: 'Wednesday 14 January: 1 note' });
    expect(cells[cells.length - 1]?.day).toBe(TODAY);
    expect(cells).toHaveLength(62);
  });
});

describe('the folder list', () => {
  it('past notes: largest id time first, ids without digits last; the search covers text, subject and folder', () => {
    const a = note({ id: 'entry-1700000000000' });
    const b = note({ id: 'entry-1800000000000', subject: 'Invoices' });
    const c = note({ id: 'entry-abc', rawText: 'Ring the PLUMBER' });
    const folders = [folder('work', [a, c]), folder('ideas', [b])];
    expect(pastNotes(folders, '').map((l) => l.entry.id)).toEqual([b.id, a.id, c.id]);
    expect(pastNotes(folders, 'plumber').map((l) => l.entry.id)).toEqual([c.id]);
    expect(pastNotes(folders, 'invoices').map((l) => l.entry.id)).toEqual([b.id]);
    expect(pastNotes(folders, 'IDEAS').map((l) => l.entry.id)).toEqual([b.id]);
    expect(idTime('saved-12345')).toBe(0);
  });

  it('folder search covers name and description', () => {
    const folders = [folder('work', [], { description: 'Suppliers and invoices' }), folder('ideas', [])];
    expect(searchFolders(folders, 'suppl').map((f) => f.id)).toEqual(['work']);
    expect(searchFolders(folders, 'IDEA').map((f) => f.id)).toEqual(['ideas']);
  });

  it.each<[string, Folder, string, boolean]>([
    ['Saved Messages, one', folder('saved-messages', [note({ completed: true })]), '1 note', false],
    ['Saved Messages, two', folder('saved-messages', [note(), note()]), '2 notes', false],
    ['empty', folder('work', []), 'No notes yet', false],
    ['all completed', folder('work', [note({ completed: true })]), 'All done', true],
    ['some open', folder('work', [note(), note(), note({ completed: true })]), '2 to do', false],
  ])('count of %s', (_label, f, text, allDone) => {
    expect(folderCount(f)).toEqual({ text, allDone });
  });

  it.each<[number | null, string]>([
    [at(3, 16, 9, 5), 'Today 09:05'],
    [at(3, 2, 14, 30), '2 Mar, 14:30'],
    [null, '07:15'],
  ])('list time of %j', (ms, text) => {
    expect(listTime(ms, '07:15', NOW, 'en-GB')).toBe(text);
  });
});

describe('coming up', () => {
  const when = (date: string, time = '') => ({ date, time, text: '' });
  const past = note({ when: when('2026-03-15') });
  const laterNoTime = note({ when: when('2026-03-17') });
  const laterTimed = note({ when: when('2026-03-17', '08:00'), remindOff: true });
  const todayNote = note({ when: when(TODAY, '18:00') });
  const done = note({ when: when('2026-03-18'), completed: true });
  const folders = [folder('work', [past, laterNoTime, done]), folder('ideas', [laterTimed, todayNote, note()])];

  it('lists open notes dated today or later, by date, timed before untimed', () => {
    expect(upcoming(folders, TODAY).map((u) => u.entry.id)).toEqual([todayNote.id, laterTimed.id, laterNoTime.id]);
  });

  it.each<[string, FolderNote, boolean]>([
    ['a past date', past, false],
    ['switched off', laterTimed, false],
    ['a later date', laterNoTime, true],
    ['no date', note(), false],
  ])('the bell for %s', (_label, entry, on) => {
    expect(bellOn(entry, TODAY)).toBe(on);
  });

  it.each([
    [when(TODAY, '18:00'), 'Today, 18:00'],
    [when('2026-03-17'), 'Tomorrow'],
    [when('2026-03-20', '09:30'), 'Fri 20 Mar, 09:30'],
    [when('2027-01-05'), 'Tue 5 Jan 2027'],
  ])('%j reads %s', (w, label) => {
    expect(whenLabel(w, TODAY, 'en-GB')).toBe(label);
  });

  it.each<[string | null, boolean]>([
    ['allowed', false],
    ['unknown', false],
    [null, false],
    ['denied', true],
    ['not_asked', true],
  ])('permission %j asks to allow: %s', (permission, asks) => {
    expect(asksPermission(permission, upcoming(folders, TODAY), TODAY)).toBe(asks);
  });

  it('does not ask when every upcoming bell is off', () => {
    const off = [folder('work', [note({ when: when('2026-03-17'), remindOff: true })])];
    expect(asksPermission('denied', upcoming(off, TODAY), TODAY)).toBe(false);
  });
});

describe('a note spoken into a folder', () => {
  const base = folder('work', [note({ id: 'entry-old' })]);

  it.each([
    ['short words', 'Call Ann', 'Call Ann'],
    ['seven words', 'one two three four five six seven', 'one two three four five six'],
    ['long words', 'Supercalifragilistic expialidocious extraordinarily', 'Supercalifragilistic expialidocious extr…'],
  ])('short text of %s', (_label, text, short) => {
    expect(shortText(text)).toBe(short);
  });

  it('a new note is announced as added', () => {
    const capture = startCapture(base);
    const added = { ...base, entries: [note({ id: 'entry-new', polishedText: 'Send the invoice on Friday please and thanks' }), ...base.entries] };
    expect(captureNotice(capture, [added])).toEqual({ headline: 'Work', detail: 'Added · “Send the invoice on Friday please”', tone: 'done', entryId: 'entry-new' });
  });

  it('a note removed before processing ended is announced as removed', () => {
    const capture = startCapture(base);
    noteSeen(capture, [{ ...base, entries: [note({ id: 'entry-new' }), ...base.entries] }]);
    expect(captureNotice(capture, [base])).toMatchObject({ headline: 'Removed', detail: 'Taken out of Work' });
  });

  it('nothing added is an error, and a cancelled capture shows nothing', () => {
    const capture = startCapture(base);
    expect(captureNotice(capture, [base])).toMatchObject({ headline: 'Nothing heard', detail: "Didn't catch any words. Please try again.", tone: 'error' });
    capture.cancelled = true;
    expect(captureNotice(capture, [base])).toBeNull();
  });
});

describe('wording', async () => {
  const { folderNoteKeys, newFolderHint, openInFileManager } = await import('./wording');
  const mac = { os: 'macos', dictationKey: 'fn' } as const;
  it.each([
    [mac, ['fn', 'ctrl']],
    [{ os: 'linux', dictationKey: 'Right Ctrl' } as const, ['Right Ctrl', 'the other Ctrl']],
    [{ os: 'linux', dictationKey: 'Right Alt' } as const, ['Right Alt', 'Ctrl']],
  ])('folder-note keys on %j', (facts, keys) => {
    expect(folderNoteKeys(facts)).toEqual(keys);
  });

  it('names the folder, or says the folder name while the field is blank', () => {
    expect(newFolderHint(mac, ' Suppliers ')).toBe('Then hold fn + ctrl and say “add to Suppliers: …” to file a note in it.');
    expect(newFolderHint(mac, '  ')).toBe('Then hold fn + ctrl and say “add to the folder name: …” to file a note in it.');
    expect(openInFileManager({ os: 'linux', dictationKey: 'Right Ctrl' })).toBe(' Open in the file manager');
  });
});

describe('highlight', async () => {
  const { highlight } = await import('./highlight');
  const hits = (text: string, words: string[]) => highlight(text, words).filter((p) => p.hit).map((p) => p.text);
  it.each<[string, string[], string[]]>([
    ['Meet at the Café at noon', ['cafe'], ['Café']],
    ['Zoë and ZOE', ['zoe'], ['Zoë', 'ZOE']],
    ['buy beans, buy milk', ['buy', 'milk'], ['buy', 'buy', 'milk']],
    ['nothing here', ['tea'], []],
    ['İstanbul trip', ['istanbul'], ['İstanbul']],
  ])('%s with %j', (text, words, expected) => {
    expect(hits(text, words)).toEqual(expected);
    expect(highlight(text, words).map((p) => p.text).join('')).toBe(text);
  });
});

describe('the open folder', async () => {
  const { createMainState } = await import('../state/mainState');
  const { testEnv } = await import('../data/testEnv');
  const { foldersScreen } = await import('./screenState');

  it('follows a choice made elsewhere, closes with its folder, and reopens on the same choice after going back', () => {
    const state = createMainState(testEnv());
    state.folders.selectedFolderId.set('work');
    const screen = foldersScreen(state);
    expect(screen.openFolder.get()).toBe('work');
    expect(foldersScreen(state)).toBe(screen);
    screen.open(null);
    expect(screen.listTab.get()).toBe('folders');
    state.folders.selectedFolderId.set('work');
    expect(screen.openFolder.get()).toBe('work');
    state.folders.selectedFolderId.set('no-such-folder');
    expect(screen.openFolder.get()).toBe('work');
    state.folders.deleteFolder('work');
    expect(screen.openFolder.get()).toBeNull();
  });
});
