// Folder names as spoken, typed or proposed, reduced to the folder they mean.
import { WORD_END, WORD_START } from './words';

const FILLER_WORDS = new RegExp(
  `${WORD_START}(?:in to|folders|folder|the|my|our|into|to|in|for|inside|on|at|called|named|section|file|doc|document)${WORD_END}`,
  'giu',
);
const PUNCTUATION = /[.,;:!?"'“”‘’()\-]+/gu;

interface AliasRow {
  matches(name: string): boolean;
  aliases: string[];
}

const oneOf = (...names: string[]) => (name: string) => names.includes(name);

const ALIASES: AliasRow[] = [
  {
    matches: (n) =>
      oneOf('app', 'apps', 'application', 'applications', 'aps', 'ap', 'up', 'ups', 'op', 'ops')(n) ||
      n.startsWith('app ') || n.endsWith(' app') || n.endsWith(' apps'),
    aliases: ['Apps'],
  },
  {
    matches: (n) =>
      oneOf('daily', 'dailies', 'daily org', 'daily organisation', 'daily organization', 'organisation',
        'organization', 'today', 'day')(n) || n.includes('daily') || n.includes('organi'),
    aliases: ['Daily Organisation'],
  },
  {
    matches: (n) =>
      oneOf('idea', 'ideas', 'strategy', 'strategies', 'ideas & strategy', 'ideas and strategy')(n) ||
      n.includes('idea') || n.includes('strateg'),
    aliases: ['Ideas', 'Ideas & Strategy'],
  },
  { matches: oneOf('saved', 'saved message', 'saved messages', 'messages', 'message'), aliases: ['Saved Messages'] },
  { matches: oneOf('do', 'dos', 'todo', 'todos', 'do list', 'todo list', 'tasks', 'task list'), aliases: ['To-do'] },
  { matches: oneOf('work'), aliases: ['Work'] },
];

// The name without filler words and punctuation; "Notes" when nothing is left.
export function cleanFolderName(name: string): string {
  const cleaned = name.replace(FILLER_WORDS, ' ').replace(PUNCTUATION, ' ').replace(/\s+/gu, ' ').trim();
  return cleaned || 'Notes';
}

// The folder a name means: an existing folder through the alias table, else the cleaned name.
export function canonicalFolderName(name: string, existingNames: readonly string[]): string {
  const cleaned = cleanFolderName(name);
  const lower = cleaned.toLowerCase();
  const row = ALIASES.find((r) => r.matches(lower));
  if (row) {
    for (const alias of row.aliases) {
      const existing = existingNames.find((n) => n.toLowerCase() === alias.toLowerCase());
      if (existing !== undefined) return existing;
    }
  }
  return cleaned;
}

// First letter of every word upper-cased: the name a new folder is given.
export function titleCase(name: string): string {
  return name.replace(/(^|\s)(\S)/gu, (_all, gap: string, letter: string) => gap + letter.toUpperCase());
}
