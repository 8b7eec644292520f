// The category of an application, by its name; writing styles are chosen per category.

export type AppCategory = 'ai' | 'personal' | 'work' | 'email' | 'documents' | 'other';
export type StyleCategory = 'personal' | 'work' | 'email' | 'other';

const CATEGORIES: Array<[AppCategory, string[]]> = [
  ['ai', ['claude', 'chatgpt', 'cursor', 'code', 'visual studio code', 'windsurf', 'gemini', 'perplexity', 'copilot',
    'terminal', 'iterm', 'warp']],
  ['personal', ['whatsapp', 'messages', 'telegram', 'discord', 'instagram', 'signal', 'messenger', 'facetime']],
  ['work', ['slack', 'microsoft teams', 'teams', 'zoom', 'google chat', 'webex']],
  ['email', ['mail', 'microsoft outlook', 'outlook', 'spark', 'airmail', 'superhuman', 'gmail', 'mimestream']],
  ['documents', ['notes', 'notion', 'pages', 'microsoft word', 'word', 'textedit', 'google docs', 'obsidian', 'bear',
    'craft', 'kelvo flow']],
];

export const CATEGORY_LABELS: Record<AppCategory, string> = {
  ai: 'AI prompts',
  personal: 'Personal messages',
  work: 'Work messages',
  email: 'Emails',
  documents: 'Documents & notes',
  other: 'Other apps',
};

const BIDI_MARKS = /[\u200E\u200F\u202A-\u202E]/gu;

export function withoutBidiMarks(name: string): string {
  return name.replace(BIDI_MARKS, '');
}

export function appCategory(appName: string): AppCategory {
  const name = withoutBidiMarks(appName).trim().toLowerCase();
  for (const [category, names] of CATEGORIES) {
    if (names.some((entry) => name === entry || name.startsWith(`${entry} `))) return category;
  }
  return 'other';
}

export function styleCategory(appName: string): StyleCategory {
  const category = appCategory(appName);
  return category === 'personal' || category === 'work' || category === 'email' ? category : 'other';
}
