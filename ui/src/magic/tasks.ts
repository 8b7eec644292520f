// A result's tasks against the notes they name.
import type { Folder, MagicRef } from '../data/records';
import { parseMagicText, type MagicLine } from './markdown';

type TaskLine = Extract<MagicLine, { kind: 'task' }>;

export function noteLookup(folders: readonly Folder[]): (ref: MagicRef) => { completed: boolean } | undefined {
  const byKey = new Map<string, { completed: boolean }>();
  for (const f of folders) for (const n of f.entries) byKey.set(`${f.id}\u0000${n.id}`, n);
  return (ref) => byKey.get(`${ref.folder}\u0000${ref.entry}`);
}

// Reference n is the n-th pair of the result's refs; numbers outside them mean nothing.
export function taskRefs(task: TaskLine, refs: readonly MagicRef[]): MagicRef[] {
  return task.refs.filter((n) => n >= 1 && n <= refs.length).map((n) => refs[n - 1]);
}

// Done when every named note that still exists is completed; a task naming no existing note
// keeps its own box.
export function taskDone(task: TaskLine, refs: readonly MagicRef[], find: ReturnType<typeof noteLookup>): boolean {
  const notes = taskRefs(task, refs).flatMap((r) => find(r) ?? []);
  return notes.length > 0 ? notes.every((n) => n.completed) : task.checked;
}

export interface TaskProgress {
  lines: MagicLine[];
  done: (task: number) => boolean;
  total: number;
  doneCount: number;
}

export function taskProgress(result: { text: string; refs: MagicRef[] }, find: ReturnType<typeof noteLookup>): TaskProgress {
  const lines = parseMagicText(result.text);
  const tasks = lines.filter((l): l is TaskLine => l.kind === 'task');
  const states = tasks.map((t) => taskDone(t, result.refs, find));
  return { lines, done: (i) => states[i] ?? false, total: tasks.length, doneCount: states.filter(Boolean).length };
}

export const allTasksDone = (p: TaskProgress) => p.total > 0 && p.doneCount === p.total;

export function progressText(p: TaskProgress): string {
  return `${p.doneCount} of ${p.total} ${p.total === 1 ? 'task' : 'tasks'} done`;
}
