// A smart folder made and changed in the page becomes, is renamed as, and is trashed as a
// Markdown document in the user's documents folder.
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { documentOf, readIfThere, throwawayHome } from './home.mjs';
import { openBrowser } from './browser.mjs';
import { waitFor } from './wait.mjs';


describe('smart folder documents', { timeout: 120000 }, () => {
  let app;
  let browser;
  let page;
  let home;
  let base;

  before(async () => {
    const made = throwawayHome('kelvo-e2e-home-');
    ({ home, base } = made);
    app = await startApp({ env: made.env });
    ({ browser } = await openBrowser());
    page = await browser.contexts()[0].newPage();
    await page.goto(app.pageUrl());
    await page.waitForFunction(() => typeof window.__kelvo_e2e?.main?.current === 'function');
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('writes the document of a new folder and of a typed note, in the documented layout', async () => {
    const platform = await page.evaluate(() => window.__kelvo_e2e.invoke('platform_info', {}));
    const key = platform.os === 'linux' ? platform.dictation_key : 'Fn';
    const id = await page.evaluate(() => window.__kelvo_e2e.main.current().folders.createFolder('my garden folder'));
    assert.equal(id, 'folder-garden');

    const path = documentOf(base, 'Garden');
    await waitFor('the empty folder document', () => readIfThere(path)?.includes('No notes in this folder yet'));
    const empty = readIfThere(path).split('\n');
    assert.equal(empty.length, 5);
    assert.equal(empty[0], '# 📁 Garden');
    assert.equal(empty[1], '> Voice-created AI Folder for Garden');
    assert.match(empty[2], /^> \*\*Total Notes:\*\* 0 • \*\*Last Updated:\*\* \S.*$/);
    assert.equal(empty[3], '');
    assert.equal(empty[4], `_No notes in this folder yet. Hold **${key}** and say: "Please add this into Garden folder..."_`);

    await page.evaluate((folderId) => window.__kelvo_e2e.main.current().folders.addNoteToFolder(folderId, 'um buy seeds tmrw'), id);
    await waitFor('the note in the document', () => readIfThere(path)?.includes('Buy seeds tomorrow.'));
    const lines = readIfThere(path).split('\n');
    assert.match(lines[2], /^> \*\*Total Notes:\*\* 1 • /);
    assert.deepEqual(lines.slice(3, 5), ['', '## 📌 Action Items & Tasks (1)']);
    assert.match(lines[5], /^- \[ \] \*\*Buy seeds tomorrow\.\*\* _\(Today \d\d:\d\d\)_$/);
    assert.equal(lines[6], '');

    // The page keeps the data: a reload reads the folder back from storage.
    await page.reload();
    await page.waitForFunction(() => typeof window.__kelvo_e2e?.main?.current === 'function');
    const names = await page.evaluate(() => window.__kelvo_e2e.main.current().folders.smartFolders.get().map((f) => f.name));
    assert.deepEqual(names, ['Garden', 'Saved Messages', 'Work', 'Ideas', 'To-do']);
  });

  it('renames the document with the folder, then trashes it when the folder is deleted', async () => {
    const renamed = await page.evaluate(() => window.__kelvo_e2e.main.current().folders.renameFolder('folder-garden', 'Yard'));
    assert.equal(renamed, true);
    const path = documentOf(base, 'Yard');
    await waitFor('the renamed document', () => readIfThere(path)?.startsWith('# 📁 Yard\n'));
    assert.equal(existsSync(join(base, 'Garden')), false);
    assert.match(readIfThere(path), /\*\*Buy seeds tomorrow\.\*\*/);

    await page.evaluate(() => window.__kelvo_e2e.main.current().folders.deleteFolder('folder-garden'));
    await waitFor('the folder gone from the documents folder', () => !existsSync(join(base, 'Yard')));
    // Moved to the desktop's Trash, not removed: the folder with its document, and the info file
    // that names where it came from.
    const trash = join(home, '.local/share/Trash');
    assert.match(readIfThere(documentOf(join(trash, 'files'), 'Yard')) ?? '', /^# 📁 Yard\n/);
    const info = readIfThere(join(trash, 'info', 'Yard.trashinfo')) ?? '';
    assert.match(info, /^\[Trash Info\]\nPath=.*\/Kelvo-Flow-Folders\/Yard\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n?$/);
  });
});
