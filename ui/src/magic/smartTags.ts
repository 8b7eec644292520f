// Smart tags: the notes a tag request sends, and how its answer reads.
import type { SmartFields } from '../data/folders';
import { TAGS } from '../data/records';
import type { NoteView } from '../folders/noteViews';
import { folderAiNotes, isDay, TAG_NOTES_MAX, type NoteList } from './folderNotes';

const TAGS_MAX = 4;
const PEOPLE_MAX = 5;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

// A note with neither tags nor a `when` is one the engine may tag.
export const untagged = (v: NoteView): boolean => (v.entry.tags ?? []).length === 0 && !v.entry.when;

export function tagNotes(shown: readonly NoteView[]): NoteList {
  return folderAiNotes(shown.filter(untagged), TAG_NOTES_MAX);
}

export interface TagAnswer {
  ref: number;
  smart: SmartFields;
}

function readWhen(v: unknown): { date: string; time: string; text: string } | null | undefined {
  if (v === undefined || v === null) return undefined;
  if (!isRecord(v) || !isDay(v.date)) return null;
  const time = v.time ?? '';
  if (typeof time !== 'string' || (time !== '' && !/^([01]\d|2[0-3]):[0-5]\d$/.test(time))) return null;
  if (v.text !== undefined && typeof v.text !== 'string') return null;
  return { date: v.date, time, text: typeof v.text === 'string' ? v.text.trim() : '' };
}

// Every item must name a note of the list once and carry well-formed fields; an answer with any
// item that does not is refused whole, so a half-read answer never changes notes.
export function readTags(answer: unknown, count: number): TagAnswer[] | null {
  if (!isRecord(answer) || !Array.isArray(answer.tags)) return null;
  const out: TagAnswer[] = [];
  for (const item of answer.tags) {
    if (!isRecord(item)) return null;
    const ref = item.ref;
    if (typeof ref !== 'number' || !Number.isInteger(ref) || ref < 1 || ref > count || out.some((o) => o.ref === ref)) return null;
    const rawTags = item.tags;
    const rawPeople = item.people;
    if (rawTags !== undefined && !Array.isArray(rawTags)) return null;
    if (rawPeople !== undefined && !Array.isArray(rawPeople)) return null;
    const when = readWhen(item.when);
    if (when === null) return null;
    const tags = [...new Set((rawTags ?? []).filter((t): t is string => typeof t === 'string' && TAGS.includes(t)))].slice(0, TAGS_MAX);
    const names = (rawPeople ?? []).filter((p): p is string => typeof p === 'string').map((p) => p.trim()).filter(Boolean);
    const people = [...new Set(names)].slice(0, PEOPLE_MAX);
    const smart: SmartFields = {};
    if (tags.length > 0) smart.tags = tags;
    if (people.length > 0) smart.people = people;
    if (when) smart.when = when;
    if (Object.keys(smart).length > 0) out.push({ ref, smart });
  }
  return out;
}
