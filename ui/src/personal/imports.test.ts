import { describe, expect, it } from 'vitest';
import { testEnv } from '../data/testEnv';
import { createVocabularyStore } from '../data/vocabulary';
import { decodeImportBytes } from './decodeText';
import { createFlash, FLASH_MS } from './flash';
import { importPhrasesFile, importVocabularyFile, IMPORT_MAX_BYTES, type ImportFile } from './imports';
import { parsePhraseFile, parsePhraseLine } from './phraseLines';

const bytes = (...parts: Array<string | number[]>) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...new TextEncoder().encode(p)] : p)));
// One byte per character, for the Windows code page (every character below U+0100).
const latin = (s: string) => [...s].map((c) => c.charCodeAt(0));
const utf16 = (s: string, bigEndian: boolean) =>
  [...s].flatMap((c) => {
    const u = c.charCodeAt(0);
    return bigEndian ? [u >> 8, u & 0xff] : [u & 0xff, u >> 8];
  });

describe('decoding an imported file', () => {
  it.each<[string, Uint8Array, string | null]>([
    ['UTF-8 with its mark', bytes([0xef, 0xbb, 0xbf], 'café crème'), 'café crème'],
    ['UTF-16 little endian with its mark', bytes([0xff, 0xfe], utf16('naïve → ok', false)), 'naïve → ok'],
    ['UTF-16 big endian with its mark', bytes([0xfe, 0xff], utf16('naïve → ok', true)), 'naïve → ok'],
    ['UTF-8 without a mark', bytes('Zoë, “quoted”'), 'Zoë, “quoted”'],
    ['invalid UTF-8 read as Windows-1252, accents intact', bytes(latin('caf\xe9,cr\xe8me '), [0x80, 0x20, 0x93], latin('hi'), [0x94]), 'café,crème € “hi”'],
    ['a second mark left after the first is removed', bytes([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf], 'word'), 'word'],
    ['a U+FEFF inside the text stays', bytes('a\uFEFFb'), 'a\uFEFFb'],
    ['a lone mark is an empty file', bytes([0xef, 0xbb, 0xbf]), ''],
    ['no bytes', bytes(), ''],
    ['UTF-16 cut in the middle of a surrogate pair', bytes([0xff, 0xfe, 0x3d, 0xd8]), null],
    ['a UTF-8 mark over bytes that are not UTF-8', bytes([0xef, 0xbb, 0xbf], latin('caf\xe9')), null],
  ])('%s', (_what, input, text) => {
    expect(decodeImportBytes(input)).toBe(text);
  });
});

describe('a quick phrases line', () => {
  it.each<[string, { trigger: string; expansion: string } | null]>([
    ['my email, ann@example.com', { trigger: 'my email', expansion: 'ann@example.com' }],
    ['a->b, c', { trigger: 'a', expansion: 'b, c' }],
    ['sig → Best, Ann', { trigger: 'sig', expansion: 'Best, Ann' }],
    ['x -> y -> z', { trigger: 'x', expansion: 'y -> z' }],
    ['tab\tcolumn, with comma', { trigger: 'tab', expansion: 'column, with comma' }],
    ['  spaced  ->  out  ', { trigger: 'spaced', expansion: 'out' }],
    ['"my email","ann@example.com"', { trigger: 'my email', expansion: 'ann@example.com' }],
    ['“curly”, ‘single’', { trigger: 'curly', expansion: 'single' }],
    ["'straight' -> \"mixed kinds\"", { trigger: 'straight', expansion: 'mixed kinds' }],
    ['""quoted twice"", x', { trigger: '"quoted twice"', expansion: 'x' }],
    ['"unpaired\', x', { trigger: '"unpaired\'', expansion: 'x' }],
    ['it\'s, fine', { trigger: "it's", expansion: 'fine' }],
    // A separator at the start is no split; the next kind is tried.
    ['->a, b', { trigger: '->a', expansion: 'b' }],
    [',only', null],
    ['→', null],
    ['a,', null],
    ['a -> ""', null],
    ['“” -> b', null],
    ['no separator here', null],
    ['', null],
    ['trigger,text', null],
    ['TRIGGER -> Text', null],
    ['"Trigger"\t"Text"', null],
  ])('%j', (line, pair) => {
    expect(parsePhraseLine(line)).toEqual(pair);
  });

  it('a spreadsheet file in Windows-1252 with a header row imports without it, accents intact', () => {
    const file = bytes(latin('trigger,text\r\ncaf\xe9,"Un caf\xe9, s\'il vous pla\xeet"\r\n\r\nna\xefve->r\xe9sum\xe9\r\n'));
    expect(parsePhraseFile(decodeImportBytes(file) ?? '')).toEqual([
      { trigger: 'café', expansion: "Un café, s'il vous plaît" },
      { trigger: 'naïve', expansion: 'résumé' },
    ]);
  });
});

const fileOf = (content: Uint8Array | string, size?: number): ImportFile => {
  const data = typeof content === 'string' ? new TextEncoder().encode(content) : content;
  return { size: size ?? data.length, arrayBuffer: async () => data.slice().buffer };
};
const failingFile: ImportFile = { size: 10, arrayBuffer: () => Promise.reject(new Error('NotReadableError')) };

describe('importing a vocabulary file', () => {
  it.each<[string, ImportFile, string, string[]]>([
    ['only blank lines', fileOf('\n  \r\n\t\n'), 'That file is empty', ['Kelvo Flow']],
    ['an empty file', fileOf(''), 'That file is empty', ['Kelvo Flow']],
    ['every word known', fileOf('Kelvo Flow\n  Kelvo Flow  \n'), 'Every word in that file is already saved', ['Kelvo Flow']],
    ['one new word', fileOf('Kelvo Flow\nZoë\n'), 'Imported 1 word', ['Kelvo Flow', 'Zoë']],
    ['a replacement and a word', fileOf('btw, by the way\r\nAcme\r\nAcme'), 'Imported 2 words', ['Kelvo Flow', 'btw → by the way', 'Acme']],
    ['an unreadable file', failingFile, "Couldn't read that file", ['Kelvo Flow']],
    ['a file too big to be a word list', fileOf('x', IMPORT_MAX_BYTES + 1), "Couldn't read that file", ['Kelvo Flow']],
    ['a binary file', fileOf(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x00, 0x00])), "Couldn't read that file", ['Kelvo Flow']],
  ])('%s', async (_what, file, message, stored) => {
    const env = testEnv();
    const store = createVocabularyStore(env);
    expect(await importVocabularyFile(file, store.importVocabulary, { log: env.log, current: () => true })).toBe(message);
    expect(store.vocabulary.get()).toEqual(stored);
    expect(env.logged.some((l) => l.startsWith('vocabulary import: file not read:'))).toBe(message === "Couldn't read that file");
  });

  it('importing the same replacement again adds nothing', async () => {
    const env = testEnv();
    const store = createVocabularyStore(env);
    expect(await importVocabularyFile(fileOf('btw, by the way'), store.importVocabulary, { ...env, current: () => true })).toBe('Imported 1 word');
    expect(await importVocabularyFile(fileOf('btw, by the way'), store.importVocabulary, { ...env, current: () => true })).toBe('Every word in that file is already saved');
  });
});

describe('an import whose account space was rebuilt while the file was read', () => {
  it.each([
    ['vocabulary', (env: ReturnType<typeof testEnv>, current: () => boolean) => importVocabularyFile(fileOf('Zed'), createVocabularyStore(env).importVocabulary, { ...env, current })],
    ['quick phrases', (env: ReturnType<typeof testEnv>, current: () => boolean) => importPhrasesFile(fileOf('a, b'), createVocabularyStore(env).importSnippets, { ...env, current })],
  ])('%s: is dropped, says nothing and writes nothing', async (what, run) => {
    const env = testEnv({ spaceId: 'acct:old' });
    let rebuilt = false;
    const file = run(env, () => !rebuilt);
    rebuilt = true;
    expect(await file).toBeNull();
    expect([...env.storage.map.keys()]).toEqual([]);
    expect(env.logged).toEqual([`${what} import: dropped, the account changed while the file was read`]);
  });
});

describe('importing a quick phrases file', () => {
  it.each<[string, ImportFile, string, string[]]>([
    ['nothing but a header and blanks', fileOf('trigger,text\n\n'), 'No phrases found in that file. Use one per line: trigger, text or trigger -> text', ['sig']],
    ['lines without a separator', fileOf('hello\nworld'), 'No phrases found in that file. Use one per line: trigger, text or trigger -> text', ['sig']],
    ['every trigger known, in any case', fileOf('SIG -> other text'), 'Every phrase in that file is already saved', ['sig']],
    ['one new phrase', fileOf('sig, x\nmy email -> ann@example.com'), 'Imported 1 phrase', ['sig', 'my email']],
    ['several', fileOf(bytes([0xff, 0xfe], utf16('a\tb\r\nc → d', false))), 'Imported 2 phrases', ['sig', 'a', 'c']],
    ['an unreadable file', failingFile, "Couldn't read that file", ['sig']],
  ])('%s', async (_what, file, message, triggers) => {
    const env = testEnv();
    const store = createVocabularyStore(env);
    store.addSnippet('sig', 'Best, Ann');
    expect(await importPhrasesFile(file, store.importSnippets, { ...env, current: () => true })).toBe(message);
    expect(store.snippets.get().map((s) => s.trigger)).toEqual(triggers);
  });
});

describe('the import message', () => {
  it('shows for its time, and a newer one starts the time again', () => {
    let clock = 0;
    const due: Array<{ at: number; run: () => void; id: number }> = [];
    let next = 0;
    const timers = {
      setTimeout: (run: () => void, ms: number) => {
        due.push({ at: clock + ms, run, id: ++next });
        return next;
      },
      clearTimeout: (id: unknown) => void due.splice(due.findIndex((d) => d.id === id) >>> 0, 1),
      setInterval: () => 0,
      clearInterval: () => undefined,
    };
    const advance = (ms: number) => {
      clock += ms;
      for (const d of due.filter((x) => x.at <= clock)) {
        due.splice(due.indexOf(d), 1);
        d.run();
      }
    };
    const flash = createFlash(timers);
    flash.show('Imported 1 word');
    advance(FLASH_MS - 1);
    expect(flash.message.get()).toBe('Imported 1 word');
    flash.show('That file is empty');
    advance(FLASH_MS - 1);
    expect(flash.message.get()).toBe('That file is empty');
    advance(1);
    expect(flash.message.get()).toBeNull();
    expect(due).toEqual([]);
  });
});
