// Spacing of text pasted into another application's field.
import type { FieldContext } from './appKind';

const OPENS_WORD = /^[\p{L}\p{N}("'“‘]/u;
const ENDS_WITH_SPACE = /\s$/u;

export function formatForInsertion(text: string, field: FieldContext | null): string {
  if (!field || !field.found) return text;
  let out = field.single_line ? text.replace(/[ \t]*(?:\r\n|\r|\n)[ \t]*/gu, ' ') : text;
  const before = field.before_text ?? '';
  if (before !== '' && !ENDS_WITH_SPACE.test(before) && OPENS_WORD.test(out)) out = ` ${out}`;
  if (/^[\p{L}\p{N}]/u.test(field.next_char ?? '') && !ENDS_WITH_SPACE.test(out)) out = `${out} `;
  return out;
}
