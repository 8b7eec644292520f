import { describe, expect, it } from 'vitest';
import type { Folder, FolderNote } from './records';
import { FakeBridge, settle } from '../testing/fakes';
import { createReminderSync, ensureReminderPermission, reminderList, reminderMoment, shortenReminderBody } from './reminders';

const NOW = new Date(2026, 2, 14, 10, 30).getTime();

function note(id: string, patch: Partial<FolderNote> = {}): FolderNote {
  return {
    id, timestamp: '', createdAt: '', rawText: `raw ${id}`, polishedText: `text ${id}`,
    subject: '', priority: 'Normal', completed: false, ...patch,
  };
}
const folder = (id: string, entries: FolderNote[]): Folder => ({ id, name: id.toUpperCase(), description: '', createdAt: '', entries });
const when = (date: string, time = '') => ({ date, time, text: '' });

describe('reminder moments', () => {
  it.each([
    ['2026-03-14', '11:05', new Date(2026, 2, 14, 11, 5).getTime()],
    ['2026-03-15', '', new Date(2026, 2, 15, 9, 0).getTime()],
    ['2026-02-31', '', null],
    ['2026-03-14', '24:00', null],
    ['2026-13-01', '10:00', null],
    ['14/03/2026', '', null],
  ])('%s at "%s"', (date, time, expected) => {
    expect(reminderMoment(when(date, time))).toBe(expected);
  });
});

describe('reminder bodies', () => {
  it('collapse white space and keep short texts whole', () => {
    expect(shortenReminderBody('  call\n\n Ann \t back ')).toBe('call Ann back');
    expect(shortenReminderBody('x'.repeat(180))).toBe('x'.repeat(180));
  });
  it('cut long texts at a late blank, without trailing punctuation', () => {
    const words = `${'a'.repeat(120)}, ${'b'.repeat(100)}`;
    expect(shortenReminderBody(words)).toBe(`${'a'.repeat(120)}…`);
  });
  it('cut at 179 characters when the last blank comes early', () => {
    const text = `${'a'.repeat(50)} ${'b'.repeat(200)}`;
    expect(shortenReminderBody(text)).toBe(`${'a'.repeat(50)} ${'b'.repeat(128)}…`);
  });
  it('never split a character made of two code units', () => {
    const body = shortenReminderBody('😀'.repeat(200));
    expect(Array.from(body)).toHaveLength(180);
    expect(body.endsWith('😀…')).toBe(true);
  });
});

describe('the reminder list', () => {
  it('holds open future notes with a date, soonest first, with their folder and text', () => {
    const list = reminderList(
      [
        folder('work', [
          note('later', { when: when('2026-03-20', '08:00') }),
          note('done', { when: when('2026-03-20'), completed: true }),
          note('muted', { when: when('2026-03-20'), remindOff: true }),
          note('past', { when: when('2026-03-14', '10:30') }),
          note('undated'),
        ]),
        folder('home', [note('soon', { when: when('2026-03-14', '10:31'), polishedText: '' })]),
      ],
      NOW,
    );
    expect(list).toEqual([
      { id: 'home::soon', title: 'HOME', body: 'raw soon', at: new Date(2026, 2, 14, 10, 31).getTime() },
      { id: 'work::later', title: 'WORK', body: 'text later', at: new Date(2026, 2, 20, 8, 0).getTime() },
    ]);
  });
  it('keeps the 50 soonest', () => {
    const entries = Array.from({ length: 60 }, (_, i) => note(`n${i}`, { when: when(`2026-04-${String((i % 28) + 1).padStart(2, '0')}`, `${String(i % 24).padStart(2, '0')}:00`) }));
    const list = reminderList([folder('f', entries)], NOW);
    expect(list).toHaveLength(50);
    expect(list.every((r, i) => i === 0 || list[i - 1].at <= r.at)).toBe(true);
  });
});

describe('sending the list', () => {
  const withReminder = [folder('work', [note('a', { when: when('2026-03-20') })])];

  it('skips an empty first list, then sends each change once, an empty list included', async () => {
    const bridge = new FakeBridge().answer('reminders_sync', (a) => (a.items as unknown[]).length);
    const sync = createReminderSync(bridge.invoke, () => NOW, () => undefined);
    sync.update([]);
    sync.update([]);
    sync.update(withReminder);
    sync.update(withReminder);
    sync.update([]);
    await settle();
    expect(bridge.callsOf('reminders_sync').map((a) => (a.items as unknown[]).length)).toEqual([1, 0]);
  });

  it('logs a failure and sends the same list again at the next change', async () => {
    const bridge = new FakeBridge().answer('reminders_sync', () => Promise.reject('unavailable'));
    const lines: string[] = [];
    const sync = createReminderSync(bridge.invoke, () => NOW, (l) => lines.push(l));
    sync.update(withReminder);
    await settle();
    sync.update(withReminder);
    await settle();
    expect(bridge.callsOf('reminders_sync')).toHaveLength(2);
    expect(lines).toEqual(['reminders not scheduled: unavailable', 'reminders not scheduled: unavailable']);
  });
});

describe('the notification permission', () => {
  it.each([
    ['allowed', undefined, true, false],
    ['denied', undefined, false, false],
    ['not_asked', 'allowed', true, true],
    ['not_asked', 'denied', false, true],
    [undefined, undefined, false, false],
  ])('status %s, answer %s', async (status, answer, allowed, asked) => {
    const bridge = new FakeBridge();
    if (status) bridge.answer('reminders_status', () => status);
    if (answer) bridge.answer('reminders_ask', () => answer);
    expect(await ensureReminderPermission(bridge.invoke)).toBe(allowed);
    expect(bridge.callsOf('reminders_ask').length > 0).toBe(asked);
  });
});
