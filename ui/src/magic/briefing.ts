// The weekly briefing: which notes it reads and how its answer is checked.
import { dayKey, thisWeek } from '../folders/days';
import type { NoteView } from '../folders/noteViews';
import { isDay } from './folderNotes';

export interface BriefingItem {
  text: string;
  refs: number[];
  // Open tasks: who and the due day; people: what about them; deadlines: day and time.
  who?: string;
  date?: string;
  time?: string;
}

export interface Briefing {
  summary: string;
  decisions: BriefingItem[];
  openTasks: BriefingItem[];
  people: BriefingItem[];
  deadlines: BriefingItem[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
const isTime = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

function refsOf(v: unknown, count: number): number[] {
  const out: number[] = [];
  for (const r of Array.isArray(v) ? v : []) if (typeof r === 'number' && Number.isInteger(r) && r >= 1 && r <= count && !out.includes(r)) out.push(r);
  return out;
}

function items(v: unknown, read: (item: Record<string, unknown>) => BriefingItem | null): BriefingItem[] {
  return (Array.isArray(v) ? v : []).flatMap((x) => {
    const item = isRecord(x) ? read(x) : null;
    return item && item.text ? [item] : [];
  });
}

// The answer's `briefing`; entries without text (or name) are dropped, bad dates and times too.
export function readBriefing(answer: unknown, count: number): Briefing | null {
  const b = isRecord(answer) ? answer.briefing : undefined;
  if (!isRecord(b)) return null;
  const briefing: Briefing = {
    summary: text(b.summary),
    decisions: items(b.decisions, (x) => ({ text: text(x.text), refs: refsOf(x.refs, count) })),
    openTasks: items(b.open_tasks, (x) => ({ text: text(x.text), who: text(x.who), date: isDay(x.due) ? x.due : '', refs: refsOf(x.refs, count) })),
    people: items(b.people, (x) => ({ text: text(x.name), who: text(x.about), refs: refsOf(x.refs, count) })),
    deadlines: items(b.deadlines, (x) => ({ text: text(x.text), date: isDay(x.date) ? x.date : '', time: isTime(x.time) ? x.time : '', refs: refsOf(x.refs, count) })),
  };
  const empty = !briefing.summary && [briefing.decisions, briefing.openTasks, briefing.people, briefing.deadlines].every((l) => l.length === 0);
  return empty ? null : briefing;
}

// While filtering, the shown notes; else this week's; else every note of the folder.
export function briefingNotes(folderViews: readonly NoteView[], shown: readonly NoteView[] | null, filter: string | null, now: number, locale?: string): { views: NoteView[]; described: string | null } {
  if (shown) return { views: [...shown], described: filter || null };
  const week = thisWeek(dayKey(now), locale);
  const inWeek = folderViews.filter((v) => v.day !== null && v.day >= week.from && v.day <= week.to);
  if (inWeek.length > 0) return { views: inWeek, described: 'This week' };
  return { views: [...folderViews], described: null };
}

// An open task or deadline that can go to Coming up: a day and a note to carry it.
export const canSchedule = (item: BriefingItem) => !!item.date && item.refs.length > 0;
