// Subject and priority of a folder note, from its words.
import { WORD_END, WORD_START, escapeRegExp } from './words';

export type Priority = 'High' | 'Normal';

export interface SubjectClass {
  subject: string;
  priority: Priority;
}

function anyWord(words: string[], extra = ''): RegExp {
  const alternation = words.map(escapeRegExp).join('|');
  return new RegExp(`${WORD_START}(?:${alternation}${extra})${WORD_END}`, 'u');
}

const HIGH = anyWord(
  ['urgent', 'asap', 'today', 'immediately', 'critical', 'deadline', 'important', 'must', 'priority', 'friday', 'monday'],
  '|by \\d{1,2}(?::\\d{2})? ?(?:am|pm)',
);

const SUBJECTS: Array<[string, RegExp]> = [
  ['App Development & Product', anyWord(['app', 'ui', 'bug', 'feature', 'code', 'api', 'frontend', 'backend',
    'desktop', 'window', 'button', 'database', 'javascript', 'typescript', 'python', 'react', 'ios', 'android'])],
  ['Meetings & Communications', anyWord(['call', 'meet', 'sync', 'email', 'follow up', 'client', 'supplier',
    'vendor', 'team', 'ask', 'schedule', 'demo'])],
  ['Finance, Contracts & Operations', anyWord(['cost', 'invoice', 'budget', 'price', 'pricing', 'pay', 'revenue',
    'finance', 'contract', 'proposal', 'q1', 'q2', 'q3', 'q4', 'prime cost'])],
  ['Action Items & Tasks', anyWord(['todo', 'task', 'finish', 'complete', 'review', 'check', 'prepare', 'send',
    'organize', 'buy', 'order', 'fix'])],
];

export const DEFAULT_SUBJECT = 'General Notes & Ideas';

export function classifySubject(text: string): SubjectClass {
  const lower = text.toLowerCase();
  const found = SUBJECTS.find(([, words]) => words.test(lower));
  return { subject: found ? found[0] : DEFAULT_SUBJECT, priority: HIGH.test(lower) ? 'High' : 'Normal' };
}
