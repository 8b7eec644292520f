// The Writing Style screen's tabs: which apps each covers, and an example in each style.
import type { Style } from '../data/records';
import { MATCH_STYLE } from '../data/styles';
import type { RewriteMode } from '../data/records';
import type { StyleCategory } from '../text';

export interface StyleTab {
  category: StyleCategory;
  label: string;
  applies: string;
  apps: string[];
  examples: Record<Style, string>;
}

export const STYLE_TABS: readonly StyleTab[] = [
  {
    category: 'personal',
    label: 'Personal messages',
    applies: 'This style applies in personal messengers',
    apps: ['WhatsApp', 'Messages', 'Telegram', 'Discord', 'Instagram'],
    examples: {
      professional: 'Hi, are you free for lunch tomorrow? Shall we say 12, if that works for you?',
      casual: "Hey, are you free for lunch tomorrow? Let's do 12 if that works!",
      concise: 'Lunch tomorrow at 12?',
    },
  },
  {
    category: 'work',
    label: 'Work messages',
    applies: 'This style applies in work chat',
    apps: ['Slack', 'Microsoft Teams', 'Zoom', 'Google Chat'],
    examples: {
      professional: "Hi team, I suggest we move our sync to Thursday, as the designs aren't ready yet.",
      casual: "Hey team, let's push our sync to Thursday since the designs aren't ready yet.",
      concise: 'Sync moved to Thursday — designs not ready.',
    },
  },
  {
    category: 'email',
    label: 'Email',
    applies: 'This style applies when you write emails',
    apps: ['Mail', 'Outlook', 'Spark', 'Superhuman'],
    examples: {
      professional: "Hi Alex,\n\nThank you for the productive call this morning. We'll send the revised proposal by the end of Friday.\n\nBest regards,",
      casual: "Hi Alex, thanks for the great call this morning! We'll get the revised proposal over to you by Friday.",
      concise: 'Alex — revised proposal by Friday.',
    },
  },
  {
    category: 'other',
    label: 'Other',
    applies: 'This style applies everywhere else',
    apps: ['ChatGPT', 'Perplexity', 'Notes', 'Notion', 'Cursor'],
    examples: {
      professional: 'Please summarise the attached report and list the three most important action points.',
      casual: 'Can you sum up this report and give me the three main things to do?',
      concise: 'Summarise report: top 3 action points.',
    },
  },
];

export const STYLE_CHOICES: ReadonlyArray<{ style: Style; name: string; description: string }> = [
  { style: 'professional', name: 'Professional', description: 'Polished, complete sentences' },
  { style: 'casual', name: 'Casual', description: 'Friendly, natural, contractions' },
  { style: 'concise', name: 'Concise', description: 'Shortest version, no pleasantries' },
];

// The styles wait while a rewrite mode rewrites every dictation; a stored id of a mode that
// no longer exists rewrites nothing, so it pauses nothing.
export function stylesPaused(autoId: string, modes: readonly RewriteMode[]): boolean {
  return autoId !== MATCH_STYLE && modes.some((m) => m.id === autoId);
}
