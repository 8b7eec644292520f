// Writing from picked notes: the formats, the request's parts, and how the answer reads.
import { parseMagicText, plainText, type MagicLine } from './markdown';
import { noteCountText } from './select';

export type WriteFormat = 'email' | 'minutes' | 'post' | 'report';

export const WRITE_FORMATS: readonly WriteFormat[] = ['email', 'minutes', 'post', 'report'];
export const FORMAT_NAMES: Record<WriteFormat, string> = { email: 'Email', minutes: 'Minutes', post: 'Post', report: 'Report' };
export const WRITE_INSTRUCTION_MAX = 1000;

export interface Writing {
  format: WriteFormat;
  title: string;
  text: string;
  refs: number[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export const pickedText = (n: number) => (n === 0 ? 'Tap the notes to use' : `${n} ${n === 1 ? 'note' : 'notes'} picked`);
export const pickedRange = (n: number) => `${n} picked notes`;
export const fromText = (n: number) => `From ${noteCountText(n)}`;

// Minutes and reports come as task lists.
export const asTaskList = (format: WriteFormat) => format === 'minutes' || format === 'report';

export function cleanInstruction(text: string): string | null {
  const t = text.trim().slice(0, WRITE_INSTRUCTION_MAX).trim();
  return t === '' ? null : t;
}

// An answer without text is no writing; an unknown format means the one asked for.
export function readWriting(answer: unknown, requested: WriteFormat, count: number): Writing | null {
  if (!isRecord(answer) || typeof answer.text !== 'string' || answer.text.trim() === '') return null;
  const named = typeof answer.format === 'string' ? answer.format.trim().toLowerCase() : '';
  const format = (WRITE_FORMATS as readonly string[]).includes(named) ? (named as WriteFormat) : requested;
  const refs: number[] = [];
  for (const r of Array.isArray(answer.refs) ? answer.refs : []) {
    if (typeof r === 'number' && Number.isInteger(r) && r >= 1 && r <= count && !refs.includes(r)) refs.push(r);
  }
  return { format, title: typeof answer.title === 'string' ? answer.title.trim() : '', text: answer.text.trim(), refs };
}

export const writingLines = (w: Writing): MagicLine[] => parseMagicText(w.text);

// The body as it is copied, shared and saved: plain text for task lists, else as written.
export function writingBody(w: Writing): string {
  if (!asTaskList(w.format)) return w.text;
  const lines = writingLines(w);
  return plainText(lines, (task) => lines.some((l) => l.kind === 'task' && l.task === task && l.checked));
}

// The note filed into the folder: the title, a blank line, the body.
export const writingNote = (w: Writing): string => (w.title ? `${w.title}\n\n${writingBody(w)}` : writingBody(w));
