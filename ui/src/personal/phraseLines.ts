// Reads a quick phrases file: one phrase a line, "trigger, text", "trigger -> text",
// "trigger → text" or trigger and text in two spreadsheet columns (a tab).
import { splitLines } from './decodeText';

export interface PhrasePair {
  trigger: string;
  expansion: string;
}

// Tried in this order: an arrow wins over a comma inside the text ("a->b, c").
const SEPARATORS = ['->', '→', '\t', ','];

const DOUBLE_QUOTES = '"“”';
const SINGLE_QUOTES = "'‘’";

// One pair of quotes around a side, as spreadsheets and hand-typed files put them.
export function stripQuotes(side: string): string {
  if (side.length < 2) return side;
  const first = side[0];
  const last = side[side.length - 1];
  const paired = (DOUBLE_QUOTES.includes(first) && DOUBLE_QUOTES.includes(last)) || (SINGLE_QUOTES.includes(first) && SINGLE_QUOTES.includes(last));
  return paired ? side.slice(1, -1).trim() : side;
}

// Null for a line that is no phrase: no separator after the first character, an empty side,
// or the header row a spreadsheet writes ("trigger,text").
export function parsePhraseLine(line: string): PhrasePair | null {
  const trimmed = line.trim();
  for (const separator of SEPARATORS) {
    const at = trimmed.indexOf(separator);
    if (at <= 0) continue;
    const trigger = stripQuotes(trimmed.slice(0, at).trim());
    const expansion = stripQuotes(trimmed.slice(at + separator.length).trim());
    if (!trigger || !expansion || trigger.toLowerCase() === 'trigger') return null;
    return { trigger, expansion };
  }
  return null;
}

export function parsePhraseFile(text: string): PhrasePair[] {
  const pairs: PhrasePair[] = [];
  for (const line of splitLines(text)) {
    const pair = parsePhraseLine(line);
    if (pair) pairs.push(pair);
  }
  return pairs;
}
