// A dictation flow over a fake bridge, fake timers and a fixed start time, for tests.
import { vi } from 'vitest';
import type { BarNotice, BarState } from '../bar/types';
import { testEnv } from '../data/testEnv';
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { createMainState } from '../state/mainState';
import { createFlow } from './flow';
import { GLOBAL_TIMERS } from './timeLimits';

export const T0 = Date.UTC(2026, 2, 16, 9, 0, 0);
export const MAIL = { app_name: 'Mail', bundle_id: 'com.apple.mail', before_text: '' };
export const TEXT_FIELD = {
  found: true, before_text: '', next_char: '', hint: '', single_line: false, secure: false, search: false, no_text_box: false, ax: true,
};

// A promise a test settles when it wants the core to have answered.
export function held<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const never = () => new Promise<never>(() => undefined);

// Lets every answer that is due run its handlers (the flow awaits several in a row).
export async function drain(): Promise<void> {
  for (let i = 0; i < 60; i++) await Promise.resolve();
}

export function setUpFlow(options: { facts?: PlatformFacts; welcomeDone?: boolean; focus?: boolean } = {}) {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  const env = testEnv();
  env.now = () => Date.now();
  env.facts = options.facts ?? MACOS_FACTS;
  const st = createMainState(env, {});
  // The state the flow sees; `switchSpace` stands in for an account space change.
  let current = st;
  const bridge = env.bridge;
  for (const cmd of ['voice_state', 'play_dictation_sound', 'start_native_recording', 'kelvo_prewarm', 'toggle_floating_pill',
    'open_privacy_settings', 'open_accessibility_settings', 'debug_log'] as const) {
    bridge.answer(cmd, () => null);
  }
  bridge
    .answer('save_smart_folder_doc', () => '/doc')
    .answer('get_active_app_context', () => MAIL)
    .answer('focused_text_field', () => TEXT_FIELD)
    .answer('copy_to_clipboard', () => true)
    .answer('inject_text_into_active_app', () => true)
    .answer('transcribe_live_partial', () => '')
    .answer('kelvo_polish', (a) => ({ text: `Polished: ${String(a.transcript)}`, folder_action: '', folder_name: '', folder_content: '', engine: 'e1', warning: null, tags: [], people: [], when: null }));
  const emitted: Array<{ name: string; payload: unknown }> = [];
  const flow = createFlow({
    state: () => current,
    invoke: bridge.invoke,
    emit: async (name, payload) => {
      emitted.push({ name, payload });
    },
    now: () => Date.now(),
    timers: GLOBAL_TIMERS,
    log: (m) => env.logged.push(m),
    platform: () => env.facts,
    hasFocus: () => options.focus ?? false,
    welcomeOpen: () => options.welcomeDone === false,
  });

  const barStates = () => emitted.filter((e) => e.name === 'bar-state').map((e) => e.payload as BarState);
  const lastBar = () => barStates().slice(-1)[0];
  const notices = () => barStates().filter((b) => b.phase === 'notice').map((b) => b.notice as BarNotice);

  // The core's answer to the stop: a text, a promise, or a function giving either (for a rejection).
  const transcript = (answer: unknown) =>
    bridge.answer('stop_native_recording_and_transcribe', () => (typeof answer === 'function' ? answer() : answer));

  // Holds the dictation key for `ms`, speaking into the target, and lets go.
  async function dictate(ms = 2000, gesture: { assistant?: boolean; target?: unknown } = { target: MAIL }) {
    flow.onVoiceEvent('voice-gesture', { name: 'press', ...gesture });
    flow.onVoiceEvent('voice-gesture', { name: gesture.assistant ? 'hold_start_assistant' : 'hold_start', ...gesture });
    await vi.advanceTimersByTimeAsync(ms);
    flow.onVoiceEvent('voice-gesture', { name: 'hold_end' });
    await drain();
  }

  const switchSpace = () => {
    current = createMainState(testEnv(), {});
    return current;
  };
  return { env, st, bridge, flow, emitted, barStates, lastBar, notices, transcript, dictate, switchSpace, logged: env.logged };
}
