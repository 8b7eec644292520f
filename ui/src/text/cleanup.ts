// The offline clean-up of a transcript: used whenever the Kelvo Engine is off or fails,
// and as the first text shown.
import { WORD_END, WORD_START, replaceWholeWord } from './words';

const SELF_CORRECTION = /\s\S+\s+(?:wait no|wait actually|actually no|or rather|scratch that|i mean no)(?=\s)/giu;

const FILLERS: RegExp[] = [
  new RegExp(`${WORD_START}(?:um+|uh+|ah+|erm+|er+|hmm+)${WORD_END}[,\\s]*`, 'giu'),
  new RegExp(`${WORD_START}like${WORD_END},?\\s*(?=[\\p{L}\\p{N}])`, 'giu'),
  new RegExp(`${WORD_START}(?:you know|i mean)${WORD_END},?\\s*`, 'giu'),
  new RegExp(`${WORD_START}(?:sort|kind) of `, 'giu'),
  new RegExp(`${WORD_START}(?:basically|literally|honestly)${WORD_END}[,\\s]*`, 'giu'),
];
const LEADING_OKAY = /^ okay\s+/iu;
const LEADING_SO = /^ so\s+(?=\p{L})/iu;

// One to three words said twice in a row; the longest group is tried first.
const WORD = "[\\p{L}\\p{N}'’]+";
const REPEATED = new RegExp(`${WORD_START}((?:${WORD}\\s+){0,2}${WORD})(?:\\s+\\1)+${WORD_END}`, 'giu');

const SHORTHANDS: Array<[string, string]> = [
  ['pls', 'please'],
  ['plz', 'please'],
  ['thx', 'thanks'],
  ['tmrw', 'tomorrow'],
  ['wanna', 'want to'],
  ['gonna', 'going to'],
  ['gotta', 'need to'],
  ['cuz', 'because'],
  ['btw', 'by the way'],
];

// A greeting and a name, with a word after it, that has no comma yet.
const GREETING = new RegExp(
  `${WORD_START}(hey|hi|hello|dear|merhaba)(\\s+)([\\p{L}\\p{N}'’-]+)${WORD_END}(?!\\s*[,!.])(?=\\s+\\S)`,
  'iu',
);
const LOWER_I = new RegExp(`${WORD_START}i${WORD_END}`, 'gu');

export function basicCleanup(text: string, vocabularyWords: readonly string[] = []): string {
  let out = ` ${text.trim()} `;
  out = out.replace(SELF_CORRECTION, '');
  for (const filler of FILLERS) out = out.replace(filler, '');
  out = out.replace(LEADING_OKAY, ' ').replace(LEADING_SO, ' ');
  out = out.replace(REPEATED, '$1');
  for (const [short, long] of SHORTHANDS) out = replaceWholeWord(out, short, long);
  for (const raw of vocabularyWords) {
    const word = raw.trim();
    if (word) out = replaceWholeWord(out, word, word);
  }
  out = out.replace(GREETING, (_all, greeting: string, gap: string, name: string) => `${greeting}${gap}${name},`);
  out = out.replace(LOWER_I, 'I');
  out = out.replace(/\s+([,.!?;:])/gu, '$1').replace(/\s+/gu, ' ').trim();
  if (!out) return out;
  out = out.charAt(0).toUpperCase() + out.slice(1);
  out = out.replace(/([.!?]\s+)(\p{Ll})/gu, (_all, stop: string, letter: string) => stop + letter.toUpperCase());
  if (!/[.!?…:]$/u.test(out)) out += '.';
  return out;
}
