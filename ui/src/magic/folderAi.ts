// Folder questions for one account space: the question to a folder, its status and its result.
// A folder holds one result at a time; closing it drops any answer still on its way.
import { currentTimeText } from '../data/dates';
import { buildNoteViews, type NoteView } from '../folders/noteViews';
import type { MainState } from '../state/mainState';
import { createStore, type Store } from '../state/store';
import { ASK_NOTES_MAX, askScope, folderAiNotes, narrowNotes, QUESTION_MAX, rangeText, readAsk, readFind } from './folderNotes';
import { briefingNotes, readBriefing, type Briefing } from './briefing';
import { readTags, tagNotes } from './smartTags';
import { cleanInstruction, pickedRange, readWriting, writingNote, type WriteFormat, type Writing } from './writing';
import { errorCode } from '../bridge/reply';
import { problemOf, type MagicProblem } from './problems';

export type FolderTask = 'ask' | 'briefing' | 'write' | 'tag';

export interface CitedNote {
  number: number;
  folderId: string;
  noteId: string;
}

export type FolderAiResult =
  | { kind: 'answer'; question: string; answer: string; searched: string | null; noteCount: number; cited: CitedNote[]; found: boolean; at: number }
  | { kind: 'briefing'; briefing: Briefing; searched: string | null; noteCount: number; notes: Record<number, CitedNote>; scheduled: string[]; at: number }
  | { kind: 'tagged'; count: number; at: number }
  | { kind: 'written'; writing: Writing; noteCount: number; saved: boolean; at: number };

// The notes being picked for writing, on one folder's page at a time.
export interface Picking {
  folderId: string;
  ids: string[];
}

export type BriefingSection = 'openTasks' | 'deadlines';

export type FolderAiStatus = { kind: 'working'; task: FolderTask; noteCount: number } | { kind: 'failed'; task: FolderTask; problem: MagicProblem };

export interface FolderAi {
  available: Store<boolean>;
  status: Store<Record<string, FolderAiStatus>>;
  results: Store<Record<string, FolderAiResult>>;
  // `shown`: the notes the filter shows while one is active; `wider`: every note of the folder.
  ask(folderId: string, question: string, shown: NoteView[] | null, wider?: boolean): Promise<void>;
  briefing(folderId: string, shown: NoteView[] | null, filter: string | null): Promise<void>;
  picking: Store<Picking | null>;
  startPicking(folderId: string): void;
  togglePick(folderId: string, noteId: string): void;
  stopPicking(): void;
  // Writes from the picked notes (`views` newest first, as the page lists them).
  write(folderId: string, views: readonly NoteView[], format: WriteFormat, instruction: string): Promise<void>;
  // Files the written title and text into the folder, once.
  saveWriting(folderId: string): void;
  // Tags, people and `when` for the shown notes that have neither tags nor a `when`.
  tag(folderId: string, shown: readonly NoteView[]): Promise<void>;
  // " Add to Coming up": the first note the item names gets its day, time and text, once.
  schedule(folderId: string, section: BriefingSection, index: number): void;
  retry(folderId: string): void;
  dismiss(folderId: string): void;
}

const put = <T>(store: Store<Record<string, T>>, key: string, value: T | null) =>
  store.set((map) => {
    const copy = { ...map };
    if (value === null) delete copy[key];
    else copy[key] = value;
    return copy;
  });

export function createFolderAi({ state, isCurrent }: { state: MainState; isCurrent: () => boolean }): FolderAi {
  const { env, folders } = state;
  const status = createStore<Record<string, FolderAiStatus>>({});
  const results = createStore<Record<string, FolderAiResult>>({});
  const runs = new Map<string, number>();
  const lastAction = new Map<string, () => void>();
  const nextRun = (id: string) => {
    const n = (runs.get(id) ?? 0) + 1;
    runs.set(id, n);
    return n;
  };
  // Whether an answer still belongs to the screen: same space, same run, and the folder still
  // there. A folder deleted meanwhile takes nothing and leaves no working status behind.
  const ownRun = (folderId: string, run: number) => () => {
    if (!isCurrent() || runs.get(folderId) !== run) return false;
    if (folders.smartFolders.get().some((f) => f.id === folderId)) return true;
    put(status, folderId, null);
    return false;
  };
  const folderViews = (id: string) => buildNoteViews(folders.smartFolders.get(), state.history.history.get(), env.now()).filter((v) => v.folderId === id);

  async function ask(folderId: string, question: string, shown: NoteView[] | null, wider = false) {
    const q = question.trim().slice(0, QUESTION_MAX);
    const folder = folders.smartFolders.get().find((f) => f.id === folderId);
    if (!q || !folder || status.get()[folderId]?.kind === 'working') return;
    lastAction.set(folderId, () => void ask(folderId, question, shown, wider));
    const run = nextRun(folderId);
    const mine = ownRun(folderId, run);
    const all = shown ?? folderViews(folderId);
    put<FolderAiStatus>(status, folderId, { kind: 'working', task: 'ask', noteCount: shown ? shown.length : Math.min(all.length, ASK_NOTES_MAX) });
    const today = currentTimeText(env.now());
    try {
      let picked = all;
      let searched: string | null = null;
      if (!shown && !wider) {
        try {
          const find = readFind(await env.invoke('kelvo_folder_ai', { task: 'find', request: { question: q, today, folders: folder.name } }));
          const narrowed = find ? narrowNotes(all, find) : [];
          if (find && narrowed.length > 0) {
            picked = narrowed;
            searched = rangeText(find.from, find.to);
          }
        } catch (error) {
          env.log(`folder ai find failed: ${errorCode(error)}`);
        }
        if (!mine()) return;
      }
      const list = folderAiNotes(picked);
      const answer = readAsk(
        await env.invoke('kelvo_folder_ai', { task: 'ask', request: { question: q, today, scope: askScope(list.notes.length, folder.name, searched), notes: list.notes } }),
        list.notes.length,
      );
      if (!answer) throw new Error('ai_unavailable: the answer held no text');
      if (!mine()) return;
      const cited = answer.refs.map((n) => ({ number: n, folderId: list.views[n - 1].folderId, noteId: list.views[n - 1].entry.id }));
      put<FolderAiResult>(results, folderId, { kind: 'answer', question: q, answer: answer.text, searched, noteCount: list.notes.length, cited, found: answer.found, at: env.now() });
      put(status, folderId, null);
    } catch (error) {
      if (!mine()) return;
      env.log(`folder ai ask failed: ${errorCode(error)}`);
      put<FolderAiStatus>(status, folderId, { kind: 'failed', task: 'ask', problem: problemOf(error) });
    }
  }

  async function briefing(folderId: string, shown: NoteView[] | null, filter: string | null) {
    const folder = folders.smartFolders.get().find((f) => f.id === folderId);
    if (!folder || status.get()[folderId]?.kind === 'working') return;
    lastAction.set(folderId, () => void briefing(folderId, shown, filter));
    const picked = briefingNotes(folderViews(folderId), shown, filter, env.now(), env.locale);
    const list = folderAiNotes(picked.views);
    if (list.notes.length === 0) return;
    const run = nextRun(folderId);
    const mine = ownRun(folderId, run);
    put<FolderAiStatus>(status, folderId, { kind: 'working', task: 'briefing', noteCount: list.notes.length });
    try {
      const answer = await env.invoke('kelvo_folder_ai', {
        task: 'briefing',
        request: { today: currentTimeText(env.now()), scope: askScope(list.notes.length, folder.name, picked.described), notes: list.notes },
      });
      if (!mine()) return;
      const read = readBriefing(answer, list.notes.length);
      if (!read) throw new Error('ai_unavailable: the answer held no briefing');
      const notes: Record<number, CitedNote> = {};
      list.views.forEach((v, i) => (notes[i + 1] = { number: i + 1, folderId: v.folderId, noteId: v.entry.id }));
      put<FolderAiResult>(results, folderId, { kind: 'briefing', briefing: read, searched: picked.described, noteCount: list.notes.length, notes, scheduled: [], at: env.now() });
      put(status, folderId, null);
    } catch (error) {
      if (!mine()) return;
      env.log(`folder ai briefing failed: ${errorCode(error)}`);
      put<FolderAiStatus>(status, folderId, { kind: 'failed', task: 'briefing', problem: problemOf(error) });
    }
  }

  async function tag(folderId: string, shown: readonly NoteView[]) {
    const folder = folders.smartFolders.get().find((f) => f.id === folderId);
    if (!folder || status.get()[folderId]?.kind === 'working') return;
    const list = tagNotes(shown);
    if (list.notes.length === 0) return;
    lastAction.set(folderId, () => void tag(folderId, shown));
    const run = nextRun(folderId);
    const mine = ownRun(folderId, run);
    put<FolderAiStatus>(status, folderId, { kind: 'working', task: 'tag', noteCount: list.notes.length });
    try {
      const answer = await env.invoke('kelvo_folder_ai', { task: 'tag', request: { today: currentTimeText(env.now()), notes: list.notes } });
      if (!mine()) return;
      const read = readTags(answer, list.notes.length);
      if (!read) throw new Error('ai_unavailable: the answer held no readable tags');
      const count = folders.setNotesSmartFields(
        folderId,
        read.map((t) => ({ entryId: list.views[t.ref - 1].entry.id, smart: t.smart })),
      );
      put<FolderAiResult>(results, folderId, { kind: 'tagged', count, at: env.now() });
      put(status, folderId, null);
    } catch (error) {
      if (!mine()) return;
      env.log(`folder ai tag failed: ${errorCode(error)}`);
      put<FolderAiStatus>(status, folderId, { kind: 'failed', task: 'tag', problem: problemOf(error) });
    }
  }

  const picking = createStore<Picking | null>(null);

  async function write(folderId: string, views: readonly NoteView[], format: WriteFormat, instruction: string) {
    const folder = folders.smartFolders.get().find((f) => f.id === folderId);
    const chosen = picking.get();
    if (!folder || status.get()[folderId]?.kind === 'working' || chosen?.folderId !== folderId) return;
    const list = folderAiNotes(views.filter((v) => v.folderId === folderId && chosen.ids.includes(v.entry.id)));
    if (list.notes.length === 0) return;
    picking.set(null);
    const extra = cleanInstruction(instruction);
    const again = () => {
      picking.set(chosen);
      void write(folderId, views, format, instruction);
    };
    lastAction.set(folderId, again);
    const run = nextRun(folderId);
    const mine = ownRun(folderId, run);
    const count = list.notes.length;
    put<FolderAiStatus>(status, folderId, { kind: 'working', task: 'write', noteCount: count });
    try {
      const answer = await env.invoke('kelvo_folder_ai', {
        task: 'write',
        request: {
          format,
          style: 'professional',
          today: currentTimeText(env.now()),
          scope: askScope(count, folder.name, pickedRange(count)),
          notes: list.notes,
          ...(extra ? { instruction: extra } : {}),
        },
      });
      if (!mine()) return;
      const writing = readWriting(answer, format, count);
      if (!writing) throw new Error('ai_unavailable: the answer held no text');
      put<FolderAiResult>(results, folderId, { kind: 'written', writing, noteCount: count, saved: false, at: env.now() });
      put(status, folderId, null);
    } catch (error) {
      if (!mine()) return;
      env.log(`folder ai write failed: ${errorCode(error)}`);
      put<FolderAiStatus>(status, folderId, { kind: 'failed', task: 'write', problem: problemOf(error) });
    }
  }

  return {
    available: state.settings.folderAiAvailable,
    picking,
    startPicking(folderId) {
      if (picking.get()?.folderId !== folderId) picking.set({ folderId, ids: [] });
    },
    togglePick(folderId, noteId) {
      const now = picking.get();
      if (now?.folderId !== folderId) return;
      picking.set({ folderId, ids: now.ids.includes(noteId) ? now.ids.filter((id) => id !== noteId) : [...now.ids, noteId] });
    },
    stopPicking: () => picking.set(null),
    write,
    saveWriting(folderId) {
      const result = results.get()[folderId];
      if (result?.kind !== 'written' || result.saved || !folders.smartFolders.get().some((f) => f.id === folderId)) return;
      folders.saveWritingToFolder(folderId, writingNote(result.writing));
      put<FolderAiResult>(results, folderId, { ...result, saved: true });
    },
    tag,
    briefing,
    schedule(folderId, section, index) {
      const result = results.get()[folderId];
      if (result?.kind !== 'briefing') return;
      const key = `${section}:${index}`;
      const item = result.briefing[section][index];
      const note = item?.refs.length ? result.notes[item.refs[0]] : undefined;
      if (!item?.date || !note || result.scheduled.includes(key)) return;
      folders.setNoteWhen(note.folderId, note.noteId, { date: item.date, time: item.time ?? '', text: item.text });
      put<FolderAiResult>(results, folderId, { ...result, scheduled: [...result.scheduled, key] });
    },
    status,
    results,
    ask,
    retry(folderId) {
      const again = lastAction.get(folderId);
      if (!again || status.get()[folderId]?.kind === 'working') return;
      put(status, folderId, null);
      again();
    },
    dismiss(folderId) {
      nextRun(folderId);
      put(status, folderId, null);
      put(results, folderId, null);
    },
  };
}

const instances = new WeakMap<MainState, FolderAi>();

export function folderAiFor(state: MainState, isCurrent: () => boolean): FolderAi {
  let f = instances.get(state);
  if (!f) {
    f = createFolderAi({ state, isCurrent });
    instances.set(state, f);
  }
  return f;
}
