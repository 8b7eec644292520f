// Prints the text the page pastes for a transcript into an empty single-line field, computed
// by the page's own text rules (with no quick phrases or vocabulary, as in a fresh profile).
//   node tests/desktop/pasted_text.mjs TRANSCRIPT
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const requireFromUi = createRequire(new URL('../../ui/package.json', import.meta.url));
const esbuild = requireFromUi('esbuild');

const built = await esbuild.build({
  entryPoints: [fileURLToPath(new URL('../../ui/src/text/index.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  platform: 'node',
  write: false,
});
const text = await import(`data:text/javascript;base64,${Buffer.from(built.outputFiles[0].text).toString('base64')}`);
const field = { found: true, before_text: '', next_char: '', hint: '', single_line: true, secure: false, search: false, no_text_box: false };
process.stdout.write(text.formatForInsertion(text.basicCleanup(text.applyQuickPhrases(process.argv[2], []), []), field));
