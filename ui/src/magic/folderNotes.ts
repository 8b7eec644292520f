// The notes a folder question sends, how the find answer narrows them, and how answers read.
import { TAGS } from '../data/records';
import { fold } from '../folders/fold';
import type { NoteView } from '../folders/noteViews';
import { noteText } from './select';
import { englishShortDate } from '../data/dates';
import { dayNoon } from '../folders/days';

export const ASK_NOTES_MAX = 300;
export const TAG_NOTES_MAX = 100;
export const QUESTION_MAX = 500;
const CITED_MAX = 10;
const FIND_WORDS_MAX = 6;

export interface FolderAiNote {
  ref: number;
  folder: string;
  date: string;
  time: string;
  app: string;
  text: string;
  done: boolean;
  tags?: string[];
}

export interface NoteList {
  notes: FolderAiNote[];
  // Number n is views[n - 1].
  views: NoteView[];
}

const two = (n: number) => String(n).padStart(2, '0');

// The first notes with text (newest first), then oldest first and numbered from 1.
export function folderAiNotes(list: readonly NoteView[], max = ASK_NOTES_MAX): NoteList {
  const views = list.filter((v) => noteText(v).trim() !== '').slice(0, max).reverse();
  const notes = views.map((v, i) => {
    const d = v.at === null ? null : new Date(v.at);
    const tags = (v.entry.tags ?? []).filter((t) => TAGS.includes(t));
    return {
      ref: i + 1,
      folder: v.folderName,
      date: v.day ?? '',
      time: d ? `${two(d.getHours())}:${two(d.getMinutes())}` : v.entry.timestamp,
      app: v.app,
      text: noteText(v).trim(),
      done: v.entry.completed,
      ...(tags.length > 0 ? { tags } : {}),
    };
  });
  return { notes, views };
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

// A year-month-day text that is a real calendar day.
export function isDay(v: unknown): v is string {
  if (typeof v !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(v)) return false;
  const [y, m, d] = v.split('-').map(Number);
  const date = new Date(Date.UTC(y, m - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
}

export interface FindAnswer {
  from: string;
  to: string;
  words: string[];
}

// A find answer with a valid range; anything else means "search everything".
export function readFind(answer: unknown): FindAnswer | null {
  if (!isRecord(answer) || !isDay(answer.from) || !isDay(answer.to)) return null;
  const [from, to] = answer.from <= answer.to ? [answer.from, answer.to] : [answer.to, answer.from];
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x.trim() !== '').map((x) => fold(x.trim())) : []);
  return { from, to, words: [...texts(answer.words).slice(0, FIND_WORDS_MAX), ...texts(answer.people)] };
}

function dayLabel(day: string): string {
  return englishShortDate(dayNoon(day));
}

export function rangeText(from: string, to: string): string {
  return from === to ? dayLabel(from) : `${dayLabel(from)} – ${dayLabel(to)}`;
}

// The dated notes in the range; past 300, only those that name one of the words.
export function narrowNotes(list: readonly NoteView[], find: FindAnswer): NoteView[] {
  const inRange = list.filter((v) => v.day !== null && v.day >= find.from && v.day <= find.to);
  if (inRange.length <= ASK_NOTES_MAX || find.words.length === 0) return inRange;
  return inRange.filter((v) => {
    const text = fold(`${v.entry.polishedText}\n${v.entry.rawText}`);
    return find.words.some((w) => text.includes(w));
  });
}

export interface AskAnswer {
  text: string;
  // Numbers into the note list, each once, in the answer's order.
  refs: number[];
  found: boolean;
}

export function readAsk(answer: unknown, count: number): AskAnswer | null {
  if (!isRecord(answer) || typeof answer.text !== 'string' || answer.text.trim() === '') return null;
  const refs: number[] = [];
  for (const r of Array.isArray(answer.refs) ? answer.refs : []) {
    if (typeof r === 'number' && Number.isInteger(r) && r >= 1 && r <= count && !refs.includes(r) && refs.length < CITED_MAX) refs.push(r);
  }
  return { text: answer.text.trim(), refs, found: answer.found !== false };
}

export function askScope(count: number, folderName: string, range: string | null): string {
  return `${count} notes from the "${folderName}" folder${range ? ` (${range})` : ''}`;
}

// Inline reference groups such as "*(#3, #5)*" split out of an answer line.
const INLINE_REFS = /\*?\(#(\d+)((?:\s*[,;]\s*#?\d+)*)\s*\)\*?/g;

export type AnswerPiece = { text: string } | { refs: number[] };

export function answerPieces(line: string): AnswerPiece[] {
  const out: AnswerPiece[] = [];
  let last = 0;
  for (const m of line.matchAll(INLINE_REFS)) {
    if (m.index > last) out.push({ text: line.slice(last, m.index) });
    out.push({ refs: [Number(m[1]), ...(m[2].match(/\d+/g) ?? []).map(Number)] });
    last = m.index + m[0].length;
  }
  if (last < line.length) out.push({ text: line.slice(last) });
  return out;
}

// The answer for copying and sharing: no references, bold marks or heading marks; task boxes as "- ".
export function plainAnswer(text: string): string {
  return text
    .split('\n')
    .map((l) =>
      l
        .replace(INLINE_REFS, '')
        .replace(/\*\*/g, '')
        .replace(/^#{1,6}\s+/, '')
        .replace(/^(\s*)[-*]\s+\[[ xX]\]\s*/, '$1- ')
        .replace(/\s+$/, ''),
    )
    .join('\n');
}
