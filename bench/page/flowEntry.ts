// Bundled for the browser by run.mjs: the page's side of one dictation, from the transcript's
// arrival to the paste command being sent, with the Kelvo Engine off.
import type { Invoke } from '../../ui/src/bridge/commands';
import type { StoreEnv } from '../../ui/src/data/env';
import type { KeyValueStorage } from '../../ui/src/data/storage';
import { createFlow } from '../../ui/src/flow/flow';
import { GLOBAL_TIMERS } from '../../ui/src/flow/timeLimits';
import { MACOS_FACTS } from '../../ui/src/platform/wording';
import { createMainState } from '../../ui/src/state/mainState';

class MapStorage implements KeyValueStorage {
  private readonly map = new Map<string, string>();
  constructor(seed: Record<string, string>) {
    for (const [k, v] of Object.entries(seed)) this.map.set(k, v);
  }
  get length() {
    return this.map.size;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.map.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.map.set(k, v);
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
}

const TARGET = { app_name: 'Mail', bundle_id: 'com.apple.mail', before_text: '' };
const FIELD = { found: true, before_text: 'Hi,', next_char: '', hint: '', single_line: false, secure: false, search: false, no_text_box: false, ax: true };
const SPOKEN = 'um so i think we should like send the invoice to the client by friday wait no monday and the deck needs a review btw';

export async function timeFlow(seed: Record<string, string>, runs: number): Promise<{ first_ms: number; median_ms: number; max_ms: number }> {
  let stopAnswer: ((text: string) => void) | null = null;
  let pasted: (() => void) | null = null;
  const invoke = ((cmd: string) => {
    if (cmd === 'stop_native_recording_and_transcribe') return new Promise((resolve) => (stopAnswer = resolve));
    if (cmd === 'inject_text_into_active_app') {
      pasted?.();
      return Promise.resolve(true);
    }
    if (cmd === 'get_active_app_context') return Promise.resolve(TARGET);
    if (cmd === 'focused_text_field') return Promise.resolve(FIELD);
    if (cmd === 'copy_to_clipboard') return Promise.resolve(true);
    return Promise.resolve(null);
  }) as Invoke;
  const env: StoreEnv = {
    storage: new MapStorage(seed),
    spaceId: '',
    spaceEmail: '',
    now: () => Date.now(),
    invoke,
    log: () => undefined,
    platform: () => MACOS_FACTS,
  };
  const st = createMainState(env, {});
  st.styles.aiPolishEnabled.set(false);
  const flow = createFlow({
    state: () => st,
    invoke,
    emit: () => Promise.resolve(),
    now: () => Date.now(),
    timers: GLOBAL_TIMERS,
    log: () => undefined,
    platform: () => MACOS_FACTS,
    hasFocus: () => false,
    welcomeOpen: () => false,
  });
  const times: number[] = [];
  for (let i = 0; i <= runs; i++) {
    flow.onVoiceEvent('voice-gesture', { name: 'press', target: TARGET });
    flow.onVoiceEvent('voice-gesture', { name: 'hold_start', target: TARGET });
    const done = new Promise<number>((resolve) => (pasted = () => resolve(performance.now())));
    flow.onVoiceEvent('voice-gesture', { name: 'hold_end' });
    await new Promise((r) => setTimeout(r, 5));
    const start = performance.now();
    (stopAnswer as unknown as (text: string) => void)(`${SPOKEN} ${i}`);
    times.push((await done) - start);
    await new Promise((r) => setTimeout(r, 5));
  }
  flow.stop();
  const first = times.shift() ?? 0;
  times.sort((a, b) => a - b);
  return { first_ms: first, median_ms: times[Math.floor(times.length / 2)], max_ms: times[times.length - 1] };
}

(globalThis as { kelvoBench?: unknown }).kelvoBench = { timeFlow };
