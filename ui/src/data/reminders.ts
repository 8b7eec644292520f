// The reminder list the core schedules as desktop notifications: every open note with a date,
// at that date's time (09:00 without one), soonest first. The core replaces its whole set with
// each list, so the page sends it only when it changed.
import type { Invoke, ReminderItem } from '../bridge/commands';
import type { Folder, NoteWhen } from './records';

export const REMINDERS_MAX = 50;
const BODY_MAX = 180;
// A cut at a blank is taken only when that blank lies past this share of the limit.
const BODY_BLANK_SHARE = 0.6;

// The local moment of a note's date and time, or null when the date is not a real one.
export function reminderMoment(when: NoteWhen): number | null {
  const date = /^(\d{4})-(\d{2})-(\d{2})$/.exec(when.date);
  if (!date) return null;
  const time = when.time === '' ? ['', '09', '00'] : /^(\d{2}):(\d{2})$/.exec(when.time);
  if (!time) return null;
  const [year, month, day, hour, minute] = [date[1], date[2], date[3], time[1], time[2]].map(Number);
  if (hour > 23 || minute > 59) return null;
  const moment = new Date(year, month - 1, day, hour, minute, 0, 0);
  // 2026-02-31 would roll over into March: such a date is refused, not moved.
  if (moment.getFullYear() !== year || moment.getMonth() !== month - 1 || moment.getDate() !== day) return null;
  return moment.getTime();
}

// White space collapsed; longer texts cut at a late blank when there is one, closed with "…".
export function shortenReminderBody(text: string): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  const chars = Array.from(flat);
  if (chars.length <= BODY_MAX) return flat;
  let head = chars.slice(0, BODY_MAX - 1).join('');
  const blank = head.lastIndexOf(' ');
  if (blank > BODY_MAX * BODY_BLANK_SHARE) head = head.slice(0, blank);
  return head.replace(/[\s,;:.-]+$/, '') + '…';
}

export function reminderList(folders: readonly Folder[], now: number): ReminderItem[] {
  const items: ReminderItem[] = [];
  for (const folder of folders) {
    for (const note of folder.entries) {
      if (!note.when || note.completed || note.remindOff) continue;
      const at = reminderMoment(note.when);
      if (at === null || at <= now) continue;
      items.push({
        id: `${folder.id}::${note.id}`,
        title: folder.name,
        body: shortenReminderBody(note.polishedText || note.rawText),
        at,
      });
    }
  }
  // A stable sort keeps the folders' order among reminders due at the same moment.
  items.sort((a, b) => a.at - b.at);
  return items.slice(0, REMINDERS_MAX);
}

export function reminderSignature(items: readonly ReminderItem[]): string {
  return items.map((r) => `${r.id}|${r.at}|${r.title}|${r.body}`).join('\n');
}

export interface ReminderSync {
  // Computes the list from the folders and sends it when it differs from the last one sent.
  update(folders: readonly Folder[]): void;
}

// One per run of the page: an empty first list is not sent, so a start with no reminders
// leaves alone what an earlier run scheduled; every later change is sent, an empty one too.
export function createReminderSync(invoke: Invoke, now: () => number, log: (message: string) => void): ReminderSync {
  let last: string | null = null;
  return {
    update(folders) {
      const items = reminderList(folders, now());
      const signature = reminderSignature(items);
      if (last === null && items.length === 0) {
        last = signature;
        return;
      }
      if (signature === last) return;
      last = signature;
      invoke('reminders_sync', { items }).catch((error: unknown) => {
        // Sent again at the next change, even when that change gives the same list.
        if (last === signature) last = '\u0000unsent';
        log(`reminders not scheduled: ${String(error)}`);
      });
    },
  };
}

// The notification permission as the core reports it; "unknown" until first read.
export async function readReminderStatus(invoke: Invoke): Promise<string> {
  try {
    return await invoke('reminders_status', {});
  } catch {
    return 'unavailable';
  }
}

// True when reminders may be shown, asking the user only when they were never asked.
export async function ensureReminderPermission(invoke: Invoke): Promise<boolean> {
  const status = await readReminderStatus(invoke);
  if (status === 'allowed') return true;
  if (status !== 'not_asked') return false;
  try {
    return (await invoke('reminders_ask', {})) === 'allowed';
  } catch {
    return false;
  }
}
