// What the AI Magic sheet and panel show, as pure functions of the state.
import type { NoteFilter } from '../folders/filters';
import { noteCountText, PERIOD_LABELS, type MagicPeriod } from './select';

export const CHIPS: readonly { label: string; instruction: string }[] = [
  { label: 'Organise', instruction: 'Organise today’s work: turn every note into a task, group them by subject with the most important first, and add your own suggestions.' },
  { label: 'To-do list', instruction: 'Turn my notes into a to-do list, most important first.' },
  { label: 'Meetings', instruction: 'Summarise my meetings: what was decided, the follow-ups and who does what.' },
  { label: 'Develop ideas', instruction: 'Develop my ideas: what is strong, what is missing, and the next steps. Add your own ideas too.' },
  { label: 'What’s urgent?', instruction: 'What in my notes is urgent or time-sensitive?' },
];

export function offeredPeriods(shownOffered: boolean): MagicPeriod[] {
  return shownOffered ? ['shown', 'today', 'week', 'all'] : ['today', 'week', 'all'];
}

// The first offered period with notes, else today.
export function defaultPeriod(offered: readonly MagicPeriod[], count: (p: MagicPeriod) => number): MagicPeriod {
  return offered.find((p) => count(p) > 0) ?? 'today';
}

export const periodOption = (p: MagicPeriod, n: number) => `${PERIOD_LABELS[p]} · ${n}`;

export const WORKING_STEP_MS = 2400;
export const SLOW_AFTER_MS = 30_000;

export function workingLine(elapsedMs: number, noteCount: number): string {
  const lines = [
    `The Kelvo Engine is organising ${noteCountText(noteCount)}…`,
    'Turning every note into a task…',
    'Putting the most important first…',
    'Adding the Kelvo Engine’s own ideas…',
  ];
  return lines[Math.floor(Math.max(0, elapsedMs) / WORKING_STEP_MS) % lines.length];
}

// How a result names the filter its notes came through.
export function filterDescription(f: NoteFilter): string {
  const parts: string[] = [];
  if (f.day) parts.push(f.day);
  if (f.from && f.to) parts.push(`${f.from} – ${f.to}`);
  if (f.text.trim()) parts.push(`“${f.text.trim()}”`);
  if (f.status !== 'all') parts.push(f.status === 'open' ? 'open' : 'done');
  if (f.app !== null) parts.push(f.app === '' ? 'no app' : f.app);
  if (f.pinned) parts.push('pinned');
  if (f.tag) parts.push(`#${f.tag}`);
  return parts.join(', ');
}

export const quoted = (text: string) => `“${text}”`;

export function clearHistoryText(n: number): string {
  return `Deletes ${n} earlier ${n === 1 ? 'result' : 'results'}. Your notes stay as they are.`;
}
