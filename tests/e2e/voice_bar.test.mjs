// The Voice Bar end to end on --sim: placed at the default position, dragged, the position file
// written once the button is up, the dragged position back after a restart, the default again
// once the file is gone; bad hit rectangles refused over HTTP.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { startApp } from './app.mjs';
import { waitFor } from './wait.mjs';

async function invoke(app, cmd, args = {}) {
  const response = await fetch(new URL('invoke', app.baseUrl), {
    method: 'POST',
    headers: { Authorization: `Bearer ${app.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd, args }),
  });
  return response.json();
}

// A 2880 x 1800 display at 2x: the bar's default top-left is (566, 620).
async function startOnRetina(env) {
  const app = await startApp({ env });
  await app.sim({ op: 'monitors', monitors: [{ x: 0, y: 0, width: 2880, height: 1800, scale: 2, primary: true }] });
  await app.sim({ op: 'pointer', x: 100, y: 100, left_down: false });
  assert.deepEqual(await invoke(app, 'toggle_floating_pill', { pillMode: true }), { ok: null });
  return app;
}

describe('the Voice Bar panel', { timeout: 120000 }, () => {
  const data = mkdtempSync(join(tmpdir(), 'kelvo-e2e-bar-'));
  const env = { XDG_DATA_HOME: data };
  const file = join(data, 'com.tessaro.kelvoflow', 'voice-bar-position.json');
  let app;

  after(async () => {
    await app?.stop();
    rmSync(data, { recursive: true, force: true });
  });

  it('keeps a dragged position across a restart, and the default once the file is gone', async () => {
    app = await startOnRetina(env);
    let panel = await app.sim({ op: 'panel' });
    assert.equal(panel.shown, true);
    assert.deepEqual(panel.origin, [566, 620]);
    assert.equal(panel.focus_taken, false);

    // The button is down on the bar when the page starts the drag.
    await app.sim({ op: 'pointer', left_down: true });
    assert.deepEqual(await invoke(app, 'bar_drag_start'), { ok: null });
    panel = await app.sim({ op: 'panel', user_move: { x: 1625, y: 2008, scale: 2 } });
    assert.deepEqual(panel.origin, [812.5, 1004]);
    assert.equal(existsSync(file), false, 'nothing is written while the button is down');
    await app.sim({ op: 'pointer', left_down: false });
    await waitFor('the position file', () => existsSync(file));
    assert.equal(readFileSync(file, 'utf8'), '[812.5,1004.0]');
    await app.stop();

    app = await startOnRetina(env);
    assert.deepEqual((await app.sim({ op: 'panel' })).origin, [812.5, 1004]);
    await app.stop();

    rmSync(file);
    app = await startOnRetina(env);
    assert.deepEqual((await app.sim({ op: 'panel' })).origin, [566, 620]);
  });

  it('refuses bad hit rectangles whole', async () => {
    assert.deepEqual(await invoke(app, 'set_bar_hit_rects', { rects: [[0, 200, 308, 70]] }), { ok: null });
    for (const rects of [[[1, 2, 3]], [['0', '0', '1', '1']], [[0, 0, 1e300, 1]], Array(65).fill([0, 0, 1, 1])]) {
      const answer = await invoke(app, 'set_bar_hit_rects', { rects });
      assert.match(answer.err, /^bad_request: set_bar_hit_rects/, JSON.stringify(rects).slice(0, 60));
    }
  });
});
