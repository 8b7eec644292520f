// Spoken folder commands ("add to Work: …", "create a folder called …"), the cleaning of a
// note's content, and the folder a folder note goes to when none was named or chosen.
import { canonicalFolderName } from './folderNames';
import { WORD_END, WORD_START, escapeRegExp } from './words';

export interface FolderCommand {
  kind: 'create' | 'add';
  folder: string;
  content: string;
}

const SEP = '[\\s,:.\\-]+';
const POLITE_1 = '(?:(?:please|pls|hey ai|can you|i want to)\\s+)?';
const POLITE_3 = "(?:(?:please|pls|can you|could you|i want to|let's|try to)\\s+)?";
const POLITE_5 = "(?:(?:please|pls|can you|i want to|let's|try to)\\s+)?";
const POLITE_6 = '(?:(?:please|pls|try to|can you)\\s+)?';
const ARTICLE = '(?:(?:a|an|the|my)\\s+)?';
const THE_MY = '(?:(?:the|my)\\s+)?';
const THIS = '(?:(?:this|that|it|one|1|a|my|new)\\s+)?';
const ITEM = '(?:(?:note|task|item|point|reminder|message)s?\\s+)?';
const NAME_CHARS = '[\\p{L}\\p{N} &\\-]';
const END = '\\s*[.!?]?$';

const KNOWN_FOLDER_WORDS = [
  'app', 'apps', 'application', 'applications', 'aps', 'up', 'ups',
  'daily organisation', 'daily organization', 'daily org', 'dailies', 'daily', 'organisation', 'organization',
  'today', 'idea & strategy', 'ideas & strategy', 'idea and strategy', 'ideas and strategy', 'idea', 'ideas',
  'strategy', 'saved message', 'saved messages',
];

// Known folder words and every existing folder name, longest first so the longest wins.
function knownFolders(folderNames: readonly string[]): string {
  const names = [...KNOWN_FOLDER_WORDS, ...folderNames.map((n) => n.trim()).filter((n) => n.length > 0)];
  const unique = [...new Set(names)].sort((a, b) => b.length - a.length);
  return `(?:${unique.map((n) => escapeRegExp(n).replace(/ /g, '\\s+')).join('|')})${WORD_END}`;
}

const NOT_A_NAME_IN_2 = new RegExp(`${WORD_START}(?:into|to|in|inside|this|that)${WORD_END}`, 'iu');

interface Pattern {
  build(k: string): RegExp;
  read(m: RegExpMatchArray): FolderCommand | null;
}

const re = (source: string) => new RegExp(`^${source}`, 'isu');

const command = (kind: 'create' | 'add', folder: string, content: string): FolderCommand => ({ kind, folder, content });

const PATTERNS: Pattern[] = [
  {
    build: () => re(`${POLITE_1}(?:create|make|start|open|add|new|build)\\s+${ARTICLE}(?:new\\s+)?folder\\s+` +
      `(?:(?:called|named|for|as)\\s+)?(${NAME_CHARS}{2,35}?)` +
      `(?:\\s+(?:and add|and put|and write|with note|with task|saying|that)\\s+(.+?))?${END}`),
    read: (m) => (m[2] && m[2].trim() ? command('add', m[1], m[2]) : command('create', m[1], '')),
  },
  {
    build: () => re(`${POLITE_1}(?:create|make|start|add|new)\\s+${ARTICLE}(?:new\\s+)?(${NAME_CHARS}{2,30}?)\\s+folder${END}`),
    read: (m) => (NOT_A_NAME_IN_2.test(m[1]) ? null : command('create', m[1], '')),
  },
  {
    build: (k) => re(`${POLITE_3}(?:(?:add|put|save|send|drop|log|write|move|include|record)\\s+)?${THIS}${ITEM}` +
      `(?:into|in\\s+to|in|to|inside|for|on)\\s+(?:(?:the|my|our)\\s+)?(?:folder\\s+)?(${k})(?:\\s+folder${WORD_END})?` +
      `(?:${SEP}(.*))?$`),
    read: (m) => command('add', m[1], m[2] ?? ''),
  },
  {
    build: () => re(`${POLITE_3}(?:add|put|save|send|drop|log|write|move|include)\\s+${THIS}${ITEM}` +
      `(?:into|in\\s+to|in|to|inside|for|on)\\s+${THE_MY}(${NAME_CHARS}{2,30}?)\\s+folder${WORD_END}(?:${SEP}(.*))?$`),
    read: (m) => (m[2] && m[2].trim() ? command('add', m[1], m[2]) : command('create', m[1], '')),
  },
  {
    build: () => re(`${POLITE_5}(?:add|put|save|send|drop|log|write|move)\\s+(?:(?:this|that|it|one|1|a|my)\\s+)?${ITEM}` +
      `(?:into|in\\s+to|in|to|inside|for)\\s+${THE_MY}folder\\s+(?:(?:called|named)\\s+)?([\\p{L}\\p{N}&\\-]{2,25}?)` +
      `(?:\\s*(?:that|saying|add)${WORD_END}|${SEP})(.+)$`),
    read: (m) => command('add', m[1], m[2]),
  },
  {
    build: (k) => re(`${POLITE_6}(?:add|put|save|send|drop|log|move)\\s+(?:into|in\\s+to|to|in|inside|for)\\s+${THE_MY}` +
      `(${k})(?:\\s+folder${WORD_END})?${SEP}(.+)$`),
    read: (m) => command('add', m[1], m[2]),
  },
  {
    build: (k) => re(`(.+?)${SEP}(?:and\\s+)?(?:(?:please|pls)\\s+)?(?:add|put|save|send|drop|log|move)\\s+` +
      `(?:(?:it|this|that)\\s+)?(?:into|in\\s+to|in|to|inside)\\s+${THE_MY}(${k})(?:\\s+folder${WORD_END})?${END}`),
    read: (m) => command('add', m[2], m[1]),
  },
  {
    build: (k) => re(`(?:(?:in|into|to|for)\\s+)?${THE_MY}(?:folder\\s+(${NAME_CHARS}{2,25}?)|(${k})(?:\\s+folder${WORD_END})?)` +
      `(?:\\s+(?:add|put|send)\\s+|${SEP})(.+)$`),
    read: (m) => command('add', m[1] ?? m[2], m[3]),
  },
];

const LEADING_SEPARATORS = /^[\s,:.\-]+/u;
const LEADING_COMMAND = /^[.,;:\s\-]+/u;

// The spoken folder command in a transcript, or null. Folder names come back canonical,
// contents cleaned.
export function parseFolderCommand(transcript: string, folderNames: readonly string[]): FolderCommand | null {
  const text = transcript.trim().replace(LEADING_COMMAND, '');
  if (!text) return null;
  const k = knownFolders(folderNames);
  for (const pattern of PATTERNS) {
    const match = text.match(pattern.build(k));
    if (!match) continue;
    const found = pattern.read(match);
    if (!found) continue;
    const folder = canonicalFolderName(found.folder, folderNames);
    if (found.kind === 'create') return { kind: 'create', folder, content: '' };
    const content = cleanContent(found.content);
    return { kind: 'add', folder, content: content || (pattern === PATTERNS[2] ? 'New voice task' : content) };
  }
  return null;
}

const FOLDER_INSTRUCTION = new RegExp(
  `^${POLITE_3}(?:add|put|save|send|drop|log|write|move)\\s+${THIS}${ITEM}(?:into|in\\s+to|in|to|inside|for|on)\\s+` +
    `${THE_MY}(?:apps?|applications?|ups?|daily(?:\\s+organi[sz]ation)?|ideas?(?:\\s*&\\s*strategy)?|saved\\s+messages?|` +
    `[\\p{L}\\p{N}_\\-]+\\s+folder)(?:\\s+folder)?${WORD_END}[\\s,:.\\-]*`,
  'iu',
);
const ITEM_LEAD = new RegExp(
  `^(?:one|1|a|this|that|new|my)\\s+(?:task|note|item|point|reminder|thing|message)s?(?:\\s+(?:is|that|saying|to))?${WORD_END}[\\s,:.\\-]*`,
  'iu',
);
const SAYING_LEAD = new RegExp(`^(?:to say|is to|is that|that|saying)${WORD_END}[\\s,:.\\-]*`, 'iu');

// The note itself, without the spoken instruction around it.
export function cleanContent(text: string): string {
  const afterInstruction = text.replace(LEADING_SEPARATORS, '').replace(FOLDER_INSTRUCTION, '');
  const cleaned = afterInstruction.replace(ITEM_LEAD, '').replace(SAYING_LEAD, '').trim();
  return cleaned || afterInstruction.trim();
}

export interface FolderRef {
  id: string;
  name: string;
}

export interface InferredFolder {
  folder: string;
  content: string;
}

export function isSavedMessages(folder: FolderRef): boolean {
  return folder.id === 'saved-messages' || folder.name.trim().toLowerCase() === 'saved messages';
}

const PREP = '(?:into|to|in|for|inside|on)';
const APPS_WORD = `(?:apps?|applications?|aps|ups?)${WORD_END}`;
const MENTIONS_APPS = new RegExp(`${WORD_START}${PREP}\\s+${THE_MY}${APPS_WORD}`, 'iu');
const BEGINS_APPS = new RegExp(`^\\s*(?:apps?|applications?)${WORD_END}`, 'iu');
const MENTIONS_IDEAS = new RegExp(`${WORD_START}${PREP}\\s+${THE_MY}ideas?${WORD_END}`, 'iu');

function withoutLeading(text: string, folderWords: string): string {
  const lead = new RegExp(
    `^[\\s,:.\\-]*(?:(?:please|pls|try to)\\s+)?(?:(?:send|add|put|save|drop|move)\\s+)?(?:(?:into|in\\s+to|to|in|for|inside|on)\\s+)?` +
      `${THE_MY}${folderWords}(?:\\s+folder${WORD_END})?[\\s,:.\\-]*`,
    'iu',
  );
  return text.replace(lead, '');
}

// Where a folder note goes when no folder was chosen and no "add" command decided it.
export function inferAssistantFolder(
  text: string,
  folders: readonly FolderRef[],
  selected: FolderRef | null,
): InferredFolder {
  const spoken = parseFolderCommand(text, folders.map((f) => f.name));
  if (spoken && spoken.kind === 'add') return { folder: spoken.folder, content: spoken.content || text };
  if (MENTIONS_APPS.test(text) || BEGINS_APPS.test(text)) {
    return { folder: 'Apps', content: cleanContent(withoutLeading(text, APPS_WORD)) };
  }
  if (MENTIONS_IDEAS.test(text)) {
    return { folder: 'Ideas', content: cleanContent(withoutLeading(text, `ideas?${WORD_END}`)) };
  }
  for (const folder of folders) {
    const name = folder.name.trim();
    if (!name || isSavedMessages(folder)) continue;
    const nameWord = `${escapeRegExp(name).replace(/ /g, '\\s+')}${WORD_END}`;
    if (new RegExp(`${WORD_START}${nameWord}`, 'iu').test(text)) {
      return { folder: folder.name, content: cleanContent(withoutLeading(text, nameWord)) };
    }
  }
  const fallback = selected && !isSavedMessages(selected) ? selected.name : 'Notes';
  return { folder: fallback, content: cleanContent(text) };
}
