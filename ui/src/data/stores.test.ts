import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/fakes';
import { createDraftsStore } from './drafts';
import { createFoldersStore } from './folders';
import { createHistoryStore } from './history';
import { createMagicStore } from './magic';
import { createSettingsStore } from './settings';
import { createStylesStore, MATCH_STYLE } from './styles';
import { testEnv } from './testEnv';
import { createVocabularyStore } from './vocabulary';

const noDeps = {
  magicText: () => null, removeMagicScope: () => undefined, effectivePhrases: () => [], vocabularyWords: () => [],
  polishVocabulary: () => [], folderAiAvailable: () => false, showFolder: () => undefined, requestSync: () => undefined,
};

// Builds every store over the given stored texts and reads back what each one holds.
function readAll(entries: Record<string, string>) {
  const env = testEnv({ storage: new MemoryStorage(entries) });
  const settings = createSettingsStore(env);
  const styles = createStylesStore(env);
  const vocabulary = createVocabularyStore(env);
  return {
    folders: createFoldersStore(env, noDeps).smartFolders.get().map((f) => f.id),
    history: createHistoryStore(env).history.get(),
    drafts: createDraftsStore(env).notes.get(),
    vocabulary: vocabulary.vocabulary.get(),
    snippets: vocabulary.snippets.get(),
    magic: createMagicStore(env).results.get(),
    hotkey: settings.hotkey.get(),
    polishStyle: settings.polishStyle.get(),
    barFolders: settings.barFolders.get(),
    barWatchMute: settings.barWatchMute.get(),
    sounds: settings.sounds.get(),
    folderAi: settings.folderAiAvailable.get(),
    styleByCategory: styles.styleByCategory.get(),
    autoTransform: styles.autoTransformId.get(),
    transforms: styles.userTransforms.get(),
  };
}

const DEFAULTS = readAll({});

describe('stored values that are damaged read as their defaults', () => {
  it('has the documented defaults', () => {
    expect(DEFAULTS).toMatchObject({
      folders: ['saved-messages', 'work', 'ideas', 'to-do'],
      history: [], drafts: [], vocabulary: ['Kelvo Flow'], snippets: [], magic: {},
      hotkey: 'Fn', polishStyle: 'professional', barFolders: 3,
      barWatchMute: { input_monitoring: false, accessibility: false },
      sounds: true, folderAi: false, autoTransform: MATCH_STYLE, transforms: [],
      styleByCategory: { personal: 'professional', work: 'professional', email: 'professional', other: 'professional' },
    });
  });

  it.each([
    ['not JSON', '{oops'],
    ['the wrong type', '{"a":1}'],
    ['a number', '42'],
    ['null', 'null'],
    ['huge', JSON.stringify(['x'.repeat(9_000_000)])],
  ])('%s', (_what, text) => {
    const keys = ['wf_smart_folders_v1', 'wf_history', 'kelvo_notes', 'wf_vocabulary', 'wf_snippets', 'kelvo_magic_results',
      'kelvo_bar_watch_mute', 'kelvo_sounds', 'kelvo_style_by_category', 'kelvo_auto_transform', 'kelvo_transforms'];
    expect(readAll(Object.fromEntries(keys.map((k) => [k, text])))).toEqual(DEFAULTS);
  });

  it.each([
    ['wf_hotkey', 'Alt', { hotkey: 'Alt' }],
    ['wf_hotkey', '"Alt"', { hotkey: 'Fn' }],
    ['wf_hotkey', 'Super', { hotkey: 'Fn' }],
    ['wf_polish_style_v2', 'casual', { polishStyle: 'casual' }],
    ['wf_polish_style_v2', 'shouty', { polishStyle: 'professional' }],
    ['kelvo_folder_ai_available', 'true', { folderAi: true }],
    ['kelvo_folder_ai_available', 'yes', { folderAi: false }],
    ['kelvo_bar_folders', '99', { barFolders: 6 }],
    ['kelvo_bar_folders', '0', { barFolders: 2 }],
    ['kelvo_bar_watch_mute', '{"accessibility":true,"input_monitoring":"x"}', { barWatchMute: { input_monitoring: false, accessibility: true } }],
    ['kelvo_style_by_category', '{"work":"casual","email":"loud"}', { styleByCategory: { personal: 'professional', work: 'casual', email: 'professional', other: 'professional' } }],
  ])('%s = %s', (key, text, expected) => {
    expect(readAll({ [key]: text })).toMatchObject(expected);
  });

  it('drops the records that do not fit and keeps the rest', () => {
    const read = readAll({
      wf_history: JSON.stringify([{ id: '1', rawText: 'a', polishedText: 'A' }, { id: 2 }, 'x', null]),
      wf_smart_folders_v1: JSON.stringify([
        { id: 'f', name: 'F', entries: [{ id: 'n1', polishedText: 'ok' }, { id: 'n2', completed: 'yes' }, 5] },
        { name: 'no id' },
      ]),
      wf_snippets: JSON.stringify([{ id: '1', trigger: 't', expansion: 'e' }, { id: '2', trigger: 't' }]),
    });
    expect(read.history.map((r) => r.id)).toEqual(['1']);
    // a list without Saved Messages gets it first
    expect(read.folders).toEqual(['saved-messages', 'f']);
    expect(read.snippets).toHaveLength(1);
    const env = testEnv({ storage: new MemoryStorage({ wf_smart_folders_v1: JSON.stringify([{ id: 'f', name: 'F', entries: [{ id: 'n1' }, { id: 'n2', completed: 'yes' }] }]) }) });
    expect(createFoldersStore(env, noDeps).smartFolders.get()[1].entries.map((n) => n.id)).toEqual(['n1']);
  });

  it('keeps working in memory when the storage refuses writes', () => {
    const env = testEnv();
    env.storage.quotaChars = 10;
    const history = createHistoryStore(env);
    history.add({ id: '1', timestamp: '', rawText: 'a', polishedText: 'A', style: 'casual', appName: '', latencyMs: 8, createdAt: '' });
    expect(history.history.get()).toHaveLength(1);
    expect(env.logged[0]).toMatch(/^storage: wf_history not saved: QuotaExceededError/);
  });
});

describe('a value too long to be read back', () => {
  it('is not written: the stored value stays, and the failure is logged', () => {
    const env = testEnv({ storage: new MemoryStorage({ kelvo_transforms: '[]' }) });
    const styles = createStylesStore(env);
    const long = 'x'.repeat(100_001);
    styles.userTransforms.set([{ id: 'm', name: 'Mine', description: '', instructions: long, builtIn: false } as never]);
    expect(env.storage.getItem('kelvo_transforms')).toBe('[]');
    expect(env.logged[0]).toMatch(/^storage: kelvo_transforms not saved: too large \(100\d+ characters, at most 100000\)/);
  });

  it('is not reached by a long vocabulary: its lists take the large values\' limit', () => {
    const env = testEnv();
    const vocabulary = createVocabularyStore(env);
    const words = Array.from({ length: 20_000 }, (_, i) => `word${i}`);
    vocabulary.vocabulary.set(words);
    expect(createVocabularyStore(testEnv({ storage: env.storage })).vocabulary.get()).toHaveLength(20_000);
  });
});

describe('history', () => {
  it('keeps the newest 1000 and finds the latest dated record', () => {
    const env = testEnv();
    const store = createHistoryStore(env);
    for (let i = 0; i < 1002; i++) {
      store.add({ id: String(i), timestamp: '', rawText: '', polishedText: '', style: '', appName: '', latencyMs: 8, createdAt: i === 5 ? '2026-01-01T00:00:00Z' : '' });
    }
    expect(store.history.get()).toHaveLength(1000);
    expect(store.history.get()[0].id).toBe('1001');
    expect(store.latest()?.id).toBe('5');
  });
});

describe('AI Magic history', () => {
  it('cuts itself to 80 % and writes again when the storage is full', () => {
    const env = testEnv();
    const magic = createMagicStore(env);
    const result = (n: number) => ({ scope: 'work', period: 'all' as const, instruction: '', text: 'x'.repeat(100), noteCount: 1, timestamp: n, refs: [] });
    env.storage.quotaChars = 700;
    magic.history.set(Array.from({ length: 10 }, (_, i) => result(i)));
    expect(env.logged[0]).toMatch(/^AI Magic history not saved \(10\): /);
    expect(magic.history.get().length).toBeLessThan(10);
    expect((env.storage.json('kelvo_magic_history') as unknown[]).length).toBe(magic.history.get().length);
  });
});

describe('vocabulary and quick phrases', () => {
  it.each([
    [['btw, by the way'], ['Kelvo Flow', 'btw → by the way'], 1],
    [['a -> b', 'c→d', ' e => f ', 'plain', '', '  ', 'plain', 'Kelvo Flow'], ['Kelvo Flow', 'a → b', 'c → d', 'e → f', 'plain'], 4],
    [['x ->', ', y'], ['Kelvo Flow', 'x ->', ', y'], 2],
  ])('imports %j', (lines, stored, added) => {
    const store = createVocabularyStore(testEnv());
    expect(store.importVocabulary(lines)).toBe(added);
    expect(store.vocabulary.get()).toEqual(stored);
    expect(store.importVocabulary(lines)).toBe(0);
  });

  it('builds the phrase list, the words and the list sent for polishing', () => {
    const env = testEnv();
    const store = createVocabularyStore(env);
    store.addVocabularyEntry(' btw ', ' by the way ');
    store.addVocabularyEntry('btw', 'by the way');
    store.addVocabularyEntry('kelvo flow');
    store.addVocabularyEntry('y'.repeat(60));
    expect(store.addSnippet('sig', ' ')).toBeNull();
    store.addSnippet(' sig ', 'Best, A');
    expect(store.importSnippets([{ trigger: 'SIG', expansion: 'dup' }, { trigger: 'addr', expansion: '1 Main St' }, { trigger: '', expansion: 'x' }])).toBe(1);
    expect(store.effectivePhrases()).toEqual([
      { id: String(env.clock.ms), trigger: 'sig', expansion: 'Best, A' },
      { id: `${env.clock.ms}-1`, trigger: 'addr', expansion: '1 Main St' },
      { id: 'dictionary-1', trigger: 'btw', expansion: 'by the way' },
    ]);
    expect(store.vocabularyWords()).toEqual(['Kelvo Flow', 'kelvo flow', 'y'.repeat(60)]);
    expect(store.polishVocabulary()).toEqual(['Kelvo Flow', 'y'.repeat(40)]);
  });
});

describe('styles and rewrite modes', () => {
  it.each([
    ['Slack', null, MATCH_STYLE, { style: 'casual', instructions: null }],
    ['Mail', null, MATCH_STYLE, { style: 'concise', instructions: null }],
    ['Notes', null, MATCH_STYLE, { style: 'professional', instructions: null }],
    ['Slack', 'concise', 'prompt-engineer', { style: 'concise', instructions: null }],
    ['Slack', null, 'prompt-engineer', { style: 'professional', instructions: expect.stringMatching(/^Rewrite the dictation/) }],
    ['Slack', null, 'casual', { style: 'casual', instructions: null }],
    ['Slack', null, 'gone', { style: 'casual', instructions: null }],
  ] as const)('%s forced %s with %s', (app, forced, auto, plan) => {
    const styles = createStylesStore(testEnv());
    styles.setCategoryStyle('work', 'casual');
    styles.setCategoryStyle('email', 'concise');
    styles.autoTransformId.set(auto);
    expect(styles.polishPlan(app, forced)).toEqual({ ...plan, aiEnabled: true });
  });

  it('adds user modes after the built-ins and falls back to matching when the automatic one goes', () => {
    const styles = createStylesStore(testEnv());
    const id = styles.addTransform(' Pirate ', 'Talk like a pirate. '.repeat(10), 'casual')!;
    expect(styles.transforms().map((m) => m.id)).toEqual(['professional', 'casual', 'concise', 'prompt-engineer', id]);
    const mode = styles.transforms()[4];
    expect(mode.description).toHaveLength(91);
    expect(mode.description.endsWith('…')).toBe(true);
    styles.autoTransformId.set(id);
    expect(styles.polishPlan('Slack').instructions).toMatch(/^Talk like a pirate/);
    styles.removeTransform(id);
    expect(styles.autoTransformId.get()).toBe(MATCH_STYLE);
  });
});

describe('drafts', () => {
  it('creates first, appends after a blank line, and closes a deleted open draft', () => {
    const env = testEnv();
    const drafts = createDraftsStore(env);
    const id = drafts.createNote();
    drafts.appendToNote(id, 'one');
    drafts.updateNote(id, { text: 'one  \n' });
    drafts.appendToNote(id, 'two');
    expect(drafts.notes.get()[0]).toMatchObject({ id: `note-${env.clock.ms}`, text: 'one\n\ntwo' });
    drafts.openNoteId.set(id);
    drafts.deleteNote(id);
    expect(drafts.openNoteId.get()).toBeNull();
  });
});
