// Smart folders and their notes: filing, renaming, deleting, flags, typed notes, and the
// folder document written after every change.
import { createStore, type Store } from '../state/store';
import {
  applyQuickPhrases,
  basicCleanup,
  canonicalFolderName,
  classifySubject,
  isSavedMessages,
  titleCase,
  type Phrase,
} from '../text';
import { currentTimeText, localDateString, localHourMinute } from './dates';
import { invokeQuietly, persistedStore, scoped, type StoreEnv } from './env';
import { folderDocument } from './folderDocument';
import { KEYS } from './keys';
import { checkFolder, checkWhen, TAGS, type Folder, type FolderNote, type NoteWhen } from './records';
import { arrayOf, isRecord } from './storage';

export const SAVED_MESSAGES_ID = 'saved-messages';
export const FOLDER_NAME_MAX = 40;
const TAGS_MAX = 4;
const PEOPLE_MAX = 5;

export interface FolderParameters {
  typed_note_polish_timeout_ms: number;
}

export function folderParameters(): FolderParameters {
  return { typed_note_polish_timeout_ms: 45_000 };
}

function savedMessages(): Folder {
  return {
    id: SAVED_MESSAGES_ID,
    name: 'Saved Messages',
    description: "Every dictation, saved automatically, so nothing is lost even if it wasn't pasted",
    createdAt: 'Today',
    entries: [],
  };
}

export function defaultFolders(): Folder[] {
  return [
    savedMessages(),
    { id: 'work', name: 'Work', description: 'Work tasks, follow-ups and notes', createdAt: 'Today', entries: [] },
    { id: 'ideas', name: 'Ideas', description: 'Ideas to come back to', createdAt: 'Today', entries: [] },
    { id: 'to-do', name: 'To-do', description: 'Things to do', createdAt: 'Today', entries: [] },
  ];
}

// A stored list without Saved Messages gets it in front.
export function withSavedMessages(list: Folder[]): Folder[] {
  return list.some(isSavedMessages) ? list : [savedMessages(), ...list];
}

export interface SmartFields {
  tags?: unknown;
  people?: unknown;
  when?: unknown;
}

export interface FileOptions {
  entryId?: string;
  appName?: string;
  smart?: SmartFields;
  select?: boolean;
}

export interface Filed {
  folderId: string;
  entryId: string | null;
}

export interface NoteSmartFields {
  entryId: string;
  smart: SmartFields;
}

export interface FolderNoteView {
  folderId: string;
  folderName: string;
  note: FolderNote;
}

// What the folder store needs from the others.
export interface FolderDeps {
  magicText(folderId: string): string | null;
  removeMagicScope(folderId: string): void;
  effectivePhrases(): Phrase[];
  vocabularyWords(): string[];
  polishVocabulary(): string[];
  folderAiAvailable(): boolean;
  // The Folders screen with this folder open.
  showFolder(folderId: string): void;
  // Asks the sync engine to run after a delay.
  requestSync(delayMs: number): void;
}

export interface FoldersStore {
  smartFolders: Store<Folder[]>;
  selectedFolderId: Store<string | null>;
  createFolder(name: string): string | null;
  fileNote(folderName: string, raw: string, polished: string, options?: FileOptions): Filed;
  renameFolder(id: string, newName: string): Promise<boolean>;
  deleteFolder(id: string): void;
  setFolderPinned(id: string, pinned: boolean): void;
  setNotePinned(folderId: string, entryId: string, pinned: boolean): void;
  setNoteRemind(folderId: string, entryId: string, on: boolean): void;
  setNoteWhen(folderId: string, entryId: string, when: NoteWhen | null): void;
  // Tags, people and `when` on existing notes of one folder, in one change; a note keeps its own
  // `when` when none is given. Answers how many notes were found and changed.
  setNotesSmartFields(folderId: string, fields: readonly NoteSmartFields[]): number;
  toggleFolderEntry(folderId: string, entryId: string): void;
  deleteFolderEntry(folderId: string, entryId: string): void;
  addNoteToFolder(folderId: string, text: string): Promise<void>;
  saveWritingToFolder(folderId: string, text: string): void;
  setFolderSync(id: string, on: boolean): void;
  replaceFolders(next: Folder[]): void;
  foldersLocation(): string;
  openFolderInFinder(folderName?: string | null): Promise<void>;
  folderNotes(): FolderNoteView[];
  writeDocument(folder: Folder): Promise<void>;
}

const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

// The first folder, in list order, that the name means: same name, same id, a name that
// contains it, or a name it contains.
export function matchFolder(list: readonly Folder[], canonical: string): Folder | undefined {
  const wanted = canonical.toLowerCase();
  if (!wanted) return undefined;
  return list.find((f) => {
    const name = f.name.toLowerCase();
    return name === wanted || f.id.toLowerCase() === wanted || (name !== '' && (name.includes(wanted) || wanted.includes(name)));
  });
}

export function folderIdFor(list: readonly Folder[], canonical: string, now: number): string {
  const id = `folder-${canonical.toLowerCase().replace(/[^a-z0-9]+/g, '-')}`;
  return list.some((f) => f.id === id) ? `${id}-${now.toString(36)}` : id;
}

function smartFieldsOf(smart: SmartFields | undefined): Partial<FolderNote> {
  if (!smart) return {};
  const out: Partial<FolderNote> = {};
  if (Array.isArray(smart.tags)) {
    out.tags = [...new Set(smart.tags.filter((t): t is string => typeof t === 'string' && TAGS.includes(t)))].slice(0, TAGS_MAX);
  }
  if (Array.isArray(smart.people)) {
    const names = smart.people.filter((p): p is string => typeof p === 'string').map((p) => p.trim()).filter(Boolean);
    out.people = [...new Set(names)].slice(0, PEOPLE_MAX);
  }
  if (isRecord(smart.when)) {
    const when = checkWhen(smart.when);
    if (when) out.when = when;
  }
  return out;
}

export function createFoldersStore(env: StoreEnv, deps: FolderDeps): FoldersStore {
  const smartFolders = persistedStore(
    env,
    scoped(env, KEYS.folders),
    (v) => {
      const list = arrayOf(checkFolder)(v);
      return list && withSavedMessages(list);
    },
    defaultFolders,
    { large: true },
  );
  const selectedFolderId = createStore<string | null>(null);
  const space = () => env.spaceEmail || null;

  // The core works on a pool of workers, so two commands about one folder's document sent together
  // could land in either order: an older text written last, or a trashed folder written again.
  // Each waits for the one sent before it.
  const documentWork = new Map<string, Promise<void>>();

  function inOrder(folderName: string, command: () => Promise<unknown>): Promise<void> {
    const key = JSON.stringify([space(), folderName]);
    const run = () => invokeQuietly(command);
    const before = documentWork.get(key);
    const done = before ? before.then(run) : run();
    documentWork.set(key, done);
    void done.then(() => {
      if (documentWork.get(key) === done) documentWork.delete(key);
    });
    return done;
  }

  function writeDocument(folder: Folder): Promise<void> {
    const markdownContent = folderDocument(folder, {
      now: env.now(),
      magicText: deps.magicText(folder.id),
      platform: env.platform(),
      locale: env.locale,
    });
    const args = { folderName: folder.name, markdownContent, space: space() };
    return inOrder(folder.name, () => env.invoke('save_smart_folder_doc', args));
  }

  const byId = (id: string) => smartFolders.get().find((f) => f.id === id);

  // Changes one folder, writes the list, then the folder's document.
  function changeFolder(id: string, change: (f: Folder) => Folder, document = true): void {
    let changed: Folder | undefined;
    smartFolders.set((list) =>
      list.map((f) => {
        if (f.id !== id) return f;
        changed = change(f);
        return changed;
      }),
    );
    if (changed && document) void writeDocument(changed);
  }

  function changeNote(folderId: string, entryId: string, change: (n: FolderNote) => FolderNote | null): void {
    const folder = byId(folderId);
    if (!folder || !folder.entries.some((n) => n.id === entryId)) return;
    changeFolder(folderId, (f) => ({
      ...f,
      entries: f.entries.flatMap((n) => {
        if (n.id !== entryId) return [n];
        const next = change(n);
        return next ? [next] : [];
      }),
    }));
  }

  function newFolder(canonical: string): Folder {
    const name = [...titleCase(canonical)].slice(0, FOLDER_NAME_MAX).join('');
    return {
      id: folderIdFor(smartFolders.get(), canonical, env.now()),
      name,
      description: `Voice-created AI Folder for ${name}`,
      createdAt: localDateString(env.now(), { locale: env.locale }),
      entries: [],
    };
  }

  // The folder a name means, made (first in the list) when none matches.
  function findOrCreate(folderName: string): { folder: Folder; created: boolean } {
    const list = smartFolders.get();
    const canonical = canonicalFolderName(folderName, list.map((f) => f.name));
    const found = matchFolder(list, canonical);
    if (found) return { folder: found, created: false };
    const folder = newFolder(canonical);
    smartFolders.set((current) => [folder, ...current]);
    return { folder, created: true };
  }

  function fileNote(folderName: string, raw: string, polished: string, options: FileOptions = {}): Filed {
    const { folder } = findOrCreate(folderName);
    let entryId: string | null = null;
    if (raw.trim() !== '') {
      const now = env.now();
      const rawText = raw.trim();
      const polishedText = polished.trim();
      entryId = options.entryId ?? `entry-${now}`;
      const id = entryId;
      const { subject, priority } = classifySubject(polishedText || rawText);
      const key = polishedText.toLowerCase();
      changeFolder(
        folder.id,
        (f) => {
          const existing = f.entries.find((n) => n.id === id || (key !== '' && (n.polishedText ?? '').trim().toLowerCase() === key));
          const note: FolderNote = {
            ...(existing ?? {}),
            id,
            timestamp: localHourMinute(now),
            createdAt: new Date(now).toISOString(),
            rawText,
            polishedText,
            subject,
            priority,
            completed: existing?.completed ?? false,
            ...smartFieldsOf(options.smart),
          };
          if (options.appName) note.appName = options.appName;
          return { ...f, entries: existing ? f.entries.map((n) => (n === existing ? note : n)) : [note, ...f.entries] };
        },
        false,
      );
    }
    if (options.select) {
      selectedFolderId.set(folder.id);
      deps.showFolder(folder.id);
    }
    const current = byId(folder.id);
    if (current) void writeDocument(current);
    return { folderId: folder.id, entryId };
  }

  async function renameFolder(id: string, newName: string): Promise<boolean> {
    const name = [...newName.trim()].slice(0, FOLDER_NAME_MAX).join('');
    const folder = byId(id);
    if (!folder || isSavedMessages(folder) || !name) return false;
    if (name === folder.name) return true;
    if (smartFolders.get().some((f) => f.id !== id && same(f.name, name))) return false;
    const oldName = folder.name;
    const args = { oldName, newName: name, space: space() };
    await inOrder(oldName, () => env.invoke('rename_smart_folder_doc', args));
    // Read again: the list may have changed while the core worked.
    changeFolder(id, (f) => ({
      ...f,
      name,
      description: f.description === `Voice-created AI Folder for ${oldName}` ? `Voice-created AI Folder for ${name}` : f.description,
    }));
    return true;
  }

  function deleteFolder(id: string): void {
    const folder = byId(id);
    if (!folder) return;
    if (isSavedMessages(folder)) {
      changeFolder(id, (f) => ({ ...f, entries: [] }));
    } else {
      smartFolders.set((list) => list.filter((f) => f.id !== id));
      const args = { folderName: folder.name, space: space() };
      void inOrder(folder.name, () => env.invoke('trash_smart_folder_doc', args));
      if (selectedFolderId.get() === id) selectedFolderId.set(null);
    }
    deps.removeMagicScope(id);
  }

  async function addNoteToFolder(folderId: string, text: string): Promise<void> {
    const typed = text.trim();
    const folder = byId(folderId);
    if (!typed || !folder) return;
    const phrased = applyQuickPhrases(typed, deps.effectivePhrases());
    const entryId = `entry-${env.now()}`;
    fileNote(folder.name, typed, basicCleanup(phrased, deps.vocabularyWords()), { entryId });
    const aiReady = deps.folderAiAvailable();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject('no_internet: the Kelvo Engine did not answer in time'), folderParameters().typed_note_polish_timeout_ms);
    });
    try {
      const reply = await Promise.race([
        env.invoke('kelvo_polish', {
          transcript: phrased,
          style: 'professional',
          mode: 'assistant',
          appPackage: '',
          appLabel: '',
          appKind: 'notes',
          fieldHint: '',
          beforeText: '',
          vocabulary: deps.polishVocabulary(),
          folders: [folder.name],
          instructions: 'This is a written note, not speech: keep its structure and line breaks unless they are clearly wrong.',
          ...(aiReady ? { tags: true, now: currentTimeText(env.now()) } : {}),
        }),
        timeout,
      ]);
      const tidied = (reply.folder_content ?? '').trim() || (reply.text ?? '').trim();
      // The note may have been deleted, or its folder renamed, while the engine worked.
      const current = smartFolders.get().find((f) => f.entries.some((n) => n.id === entryId));
      if (tidied && current) fileNote(current.name, typed, tidied, { entryId, smart: reply });
    } catch (error) {
      env.log(`typed note not tidied: ${String(error)}`);
    } finally {
      clearTimeout(timer);
    }
  }

  let notesCache: { list: Folder[]; views: FolderNoteView[] } | null = null;

  return {
    smartFolders,
    selectedFolderId,
    createFolder(name) {
      if (!name.trim()) return null;
      const { folder, created } = findOrCreate(name);
      if (created) void writeDocument(folder);
      return folder.id;
    },
    fileNote,
    renameFolder,
    deleteFolder,
    setFolderPinned: (id, pinned) => changeFolder(id, (f) => ({ ...f, pinned }), false),
    setNotePinned: (folderId, entryId, pinned) => changeNote(folderId, entryId, (n) => ({ ...n, pinned })),
    setNoteRemind: (folderId, entryId, on) =>
      changeNote(folderId, entryId, (n) => {
        const { remindOff: _off, ...rest } = n;
        return on ? rest : { ...rest, remindOff: true };
      }),
    setNoteWhen: (folderId, entryId, when) =>
      changeNote(folderId, entryId, (n) => {
        const { remindOff: _off, when: _when, ...rest } = n;
        const checked = when ? checkWhen(when) : undefined;
        return checked ? { ...rest, when: checked } : rest;
      }),
    setNotesSmartFields(folderId, fields) {
      const folder = byId(folderId);
      const wanted = new Map(fields.map((f) => [f.entryId, smartFieldsOf(f.smart)]));
      const hits = folder ? folder.entries.filter((n) => wanted.has(n.id)).length : 0;
      if (hits === 0) return 0;
      changeFolder(folderId, (f) => ({ ...f, entries: f.entries.map((n) => (wanted.has(n.id) ? { ...n, ...wanted.get(n.id) } : n)) }));
      return hits;
    },
    toggleFolderEntry: (folderId, entryId) => changeNote(folderId, entryId, (n) => ({ ...n, completed: !n.completed })),
    deleteFolderEntry: (folderId, entryId) => changeNote(folderId, entryId, () => null),
    addNoteToFolder,
    saveWritingToFolder(folderId, text) {
      const folder = byId(folderId);
      if (folder) fileNote(folder.name, text, text, { appName: 'AI Magic' });
    },
    setFolderSync(id, on) {
      changeFolder(id, (f) => ({ ...f, sync: on }), false);
      deps.requestSync(300);
    },
    replaceFolders(next) {
      const before = new Map(smartFolders.get().map((f) => [f.id, JSON.stringify(f)]));
      const removedNames = smartFolders.get().filter((f) => !next.some((n) => n.name === f.name)).map((f) => f.name);
      smartFolders.set(next);
      for (const folder of next) if (before.get(folder.id) !== JSON.stringify(folder)) void writeDocument(folder);
      for (const folderName of removedNames) {
        const args = { folderName, space: space() };
        void inOrder(folderName, () => env.invoke('trash_smart_folder_doc', args));
      }
      const selected = selectedFolderId.get();
      if (selected && !next.some((f) => f.id === selected)) selectedFolderId.set(null);
    },
    foldersLocation: () => `~/Documents/Kelvo-Flow-Folders${env.spaceEmail ? `/${env.spaceEmail}` : ''}`,
    // The user asked to see the folder: a refusal is logged, never taken for success.
    openFolderInFinder: (folderName) =>
      env.invoke('open_smart_folder_in_finder', { folderName: folderName ?? null, space: space() }).then(
        () => undefined,
        (error: unknown) => env.log(`folder not shown in the file manager: ${String(error)}`),
      ),
    folderNotes() {
      const list = smartFolders.get();
      if (notesCache?.list !== list) {
        notesCache = { list, views: list.flatMap((f) => f.entries.map((note) => ({ folderId: f.id, folderName: f.name, note }))) };
      }
      return notesCache.views;
    },
    writeDocument,
  };
}
