// AI Magic for one account space: runs, their status per scope, results, ticks and history.
// Every answer is checked against the run that asked and the space it was asked in.
import type { MagicResult } from '../data/records';
import type { Timers } from '../flow/timeLimits';
import { buildNoteViews, type NoteView } from '../folders/noteViews';
import type { MainState } from '../state/mainState';
import { createStore, type Store } from '../state/store';
import { currentTimeText } from '../data/dates';
import { withMoved } from './history';
import { setTaskBox } from './markdown';
import { problemOf, type MagicProblem } from './problems';
import { organiseNotes, scopeDescription, selectNotes, type MagicPeriod } from './select';
import { localSummary } from './summary';
import { allTasksDone, noteLookup, taskProgress, taskRefs } from './tasks';
import { parseMagicText } from './markdown';

export const DEFAULT_INSTRUCTION = 'Turn my notes into tasks: group them by subject with the most important first, and add your own suggestions.';
export const INSTRUCTION_MAX = 1000;
export const MOVE_DELAY_MS = 2500;

export type MagicStatus =
  | { kind: 'working'; noteCount: number; startedAt: number }
  | { kind: 'failed'; problem: MagicProblem; period: MagicPeriod; instruction: string; shown: NoteView[] | null; filter: string | null };

export interface MagicController {
  status: Store<Record<string, MagicStatus>>;
  views(): NoteView[];
  notesFor(scope: string, period: MagicPeriod, shown: readonly NoteView[] | null): NoteView[];
  runMagic(scope: string, period: MagicPeriod, instruction: string, shown?: NoteView[] | null, filter?: string | null): Promise<void>;
  // The same period and instruction again; "shown" takes the notes the result was made from.
  runAgain(result: MagicResult): Promise<void>;
  stopMagic(scope: string): void;
  dismissMagic(scope: string): void;
  removeMagicInsight(scope: string): void;
  moveMagicToHistory(scope: string): void;
  toggleMagicTask(scope: string, task: number): void;
  toggleMagicHistoryTask(scope: string, id: number, task: number): void;
  removeFromMagicHistory(scope: string, id: number): void;
  clearMagicHistory(scope: string): void;
}

export interface MagicDeps {
  state: MainState;
  // False once the account space this state belongs to has been replaced.
  isCurrent(): boolean;
  timers: Timers;
}

export const historyId = (r: MagicResult) => r.id ?? r.timestamp;

export function createMagicController({ state, isCurrent, timers }: MagicDeps): MagicController {
  const { env, magic, folders } = state;
  const status = createStore<Record<string, MagicStatus>>({});
  const runs = new Map<string, number>();

  const setStatus = (scope: string, next: MagicStatus | null) =>
    status.set((map) => {
      const copy = { ...map };
      if (next) copy[scope] = next;
      else delete copy[scope];
      return copy;
    });
  const views = () => buildNoteViews(folders.smartFolders.get(), state.history.history.get(), env.now());
  const folderOf = (scope: string) => (scope === '*' ? null : folders.smartFolders.get().find((f) => f.id === scope) ?? null);
  const nextRun = (scope: string) => {
    const n = (runs.get(scope) ?? 0) + 1;
    runs.set(scope, n);
    return n;
  };
  const writeScopeDocument = (scope: string) => {
    const folder = folderOf(scope);
    if (folder) void folders.writeDocument(folder);
  };
  const removeResult = (scope: string) =>
    magic.results.set((map) => {
      const copy = { ...map };
      delete copy[scope];
      return copy;
    });

  // Sets every note a task names to the new state and answers whether any changed.
  const tickNotes = (result: MagicResult, task: number, done: boolean): boolean => {
    const line = parseMagicText(result.text).find((l) => l.kind === 'task' && l.task === task);
    if (!line || line.kind !== 'task') return false;
    const find = noteLookup(folders.smartFolders.get());
    let changed = false;
    for (const ref of taskRefs(line, result.refs)) {
      const note = find(ref);
      if (note && note.completed !== done) {
        folders.toggleFolderEntry(ref.folder, ref.entry);
        changed = true;
      }
    }
    return changed;
  };

  async function runMagic(scope: string, period: MagicPeriod, instruction: string, shown: NoteView[] | null = null, filter: string | null = null) {
    if (status.get()[scope]?.kind === 'working') return;
    const selected = selectNotes(views(), scope, period, env.now(), shown);
    if (selected.length === 0) return;
    const folder = folderOf(scope);
    if (scope !== '*' && !folder) return;
    const sent = instruction.trim().slice(0, INSTRUCTION_MAX) || DEFAULT_INSTRUCTION;
    const run = nextRun(scope);
    setStatus(scope, { kind: 'working', noteCount: selected.length, startedAt: env.now() });
    // A folder deleted meanwhile takes no result.
    const mine = () => isCurrent() && runs.get(scope) === run && (scope === '*' || folderOf(scope) !== null);
    const base = {
      scope,
      period,
      instruction: sent,
      noteCount: selected.length,
      refs: selected.map((v) => ({ folder: v.folderId, entry: v.entry.id })),
      ...(period === 'shown' && filter ? { filter } : {}),
    };
    let answer: unknown;
    try {
      answer = await env.invoke('kelvo_organise', {
        instruction: sent,
        today: currentTimeText(env.now()),
        scope: scopeDescription(folder?.name ?? null, period, selected.length, period === 'shown' ? filter : null),
        notes: organiseNotes(selected),
      });
      if (typeof answer !== 'string' || answer.trim() === '') throw new Error('ai_unavailable: the answer held no text');
    } catch (error) {
      if (!mine()) return;
      env.log(`AI Magic failed: ${error instanceof Error ? error.message : String(error)}`);
      setStatus(scope, { kind: 'failed', problem: problemOf(error), period, instruction: sent, shown, filter });
      const earlier = magic.results.get()[scope];
      if (!earlier || earlier.local) {
        magic.setResult({ ...base, text: localSummary(selected, scope === '*'), timestamp: env.now(), local: true });
        writeScopeDocument(scope);
      }
      return;
    }
    if (!mine()) return;
    const earlier = magic.results.get()[scope];
    if (earlier && !earlier.local) magic.history.set((list) => withMoved(list, earlier, env.now()));
    magic.setResult({ ...base, text: answer.trim(), timestamp: env.now() });
    setStatus(scope, null);
    writeScopeDocument(scope);
  }

  // A result whose every task is done goes to the history once it has stayed so for a while.
  let moveTimer: unknown = null;
  const finishedScopes = () => {
    const find = noteLookup(folders.smartFolders.get());
    return Object.values(magic.results.get())
      .filter((r) => allTasksDone(taskProgress(r, find)))
      .map((r) => r.scope);
  };
  const moveFinished = () => {
    moveTimer = null;
    if (!isCurrent()) return;
    for (const scope of finishedScopes()) moveToHistory(scope);
  };
  const watch = () => {
    if (moveTimer === null && isCurrent() && finishedScopes().length > 0) moveTimer = timers.setTimeout(moveFinished, MOVE_DELAY_MS);
  };
  folders.smartFolders.subscribe(watch);
  magic.results.subscribe(watch);

  function moveToHistory(scope: string) {
    const result = magic.results.get()[scope];
    if (!result) return;
    magic.history.set((list) => withMoved(list, result, env.now()));
    removeResult(scope);
    writeScopeDocument(scope);
  }

  const historyItem = (scope: string, id: number) => magic.history.get().find((r) => r.scope === scope && historyId(r) === id);

  watch();
  return {
    status,
    views,
    notesFor: (scope, period, shown) => selectNotes(views(), scope, period, env.now(), shown),
    runMagic,
    runAgain(result) {
      const made = new Set(result.refs.map((r) => `${r.folder}\u0000${r.entry}`));
      const shown = result.period === 'shown' ? views().filter((v) => made.has(`${v.folderId}\u0000${v.entry.id}`)) : null;
      return runMagic(result.scope, result.period, result.instruction || DEFAULT_INSTRUCTION, shown, result.filter ?? null);
    },
    stopMagic(scope) {
      if (status.get()[scope]?.kind !== 'working') return;
      nextRun(scope);
      env.log('AI Magic stopped');
      setStatus(scope, null);
    },
    dismissMagic(scope) {
      if (status.get()[scope]?.kind === 'failed') setStatus(scope, null);
    },
    removeMagicInsight(scope) {
      if (!magic.results.get()[scope]) return;
      removeResult(scope);
      writeScopeDocument(scope);
    },
    moveMagicToHistory: moveToHistory,
    toggleMagicTask(scope, task) {
      const result = magic.results.get()[scope];
      if (!result) return;
      const done = !taskProgress(result, noteLookup(folders.smartFolders.get())).done(task);
      magic.setResult({ ...result, text: setTaskBox(result.text, task, done) });
      if (!tickNotes(result, task, done)) writeScopeDocument(scope);
    },
    toggleMagicHistoryTask(scope, id, task) {
      const item = historyItem(scope, id);
      if (!item) return;
      const done = !taskProgress(item, noteLookup(folders.smartFolders.get())).done(task);
      magic.history.set((list) => list.map((r) => (r === item ? { ...r, text: setTaskBox(r.text, task, done) } : r)));
      tickNotes(item, task, done);
    },
    removeFromMagicHistory(scope, id) {
      magic.history.set((list) => list.filter((r) => !(r.scope === scope && historyId(r) === id)));
    },
    clearMagicHistory(scope) {
      magic.history.set((list) => list.filter((r) => r.scope !== scope));
    },
  };
}

// One controller per account space's state; a state built since gets its own.
const controllers = new WeakMap<MainState, MagicController>();

export function magicFor(state: MainState, isCurrent: () => boolean, timers: Timers): MagicController {
  let c = controllers.get(state);
  if (!c) {
    c = createMagicController({ state, isCurrent, timers });
    controllers.set(state, c);
  }
  return c;
}
