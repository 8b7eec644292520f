// The small voice input of the main window's text fields (AI Magic, Ask your folder, Write to us).
import type { FlowCore } from './core';
import { basicCleanup } from '../text';
import { LIMITS, stopLimitMs, withTimeLimit } from './timeLimits';
import type { VoiceInputView } from './types';

export function voiceInputStatus(v: VoiceInputView): string {
  if (v.listening) return "Listening… click the mic when you're done";
  if (v.transcribing) return 'Writing down what you said…';
  if (v.problem === 'mic') return 'Allow the microphone in Settings → System to speak here, or type instead.';
  if (v.problem === 'missed') return "Didn't catch that. Try again or type it.";
  return '';
}

export interface VoiceInput {
  toggle(typed: string, deliver: (text: string) => void): void;
  cancel(): void;
  // The main dictation starts, or a rescue for its run arrived.
  reset(problem?: VoiceInputView['problem']): void;
  run(): number | null;
}

export function createVoiceInput(core: FlowCore): VoiceInput {
  const { deps } = core;
  let run: number | null = null;
  let startedAt = 0;
  let typed = '';
  let deliver: ((text: string) => void) | null = null;
  let timer: unknown = null;
  const get = () => core.view.get().voiceInput;
  const set = (v: Partial<VoiceInputView>) => core.patch({ voiceInput: { ...get(), ...v } });
  const clearTimer = () => {
    deps.timers.clearTimeout(timer);
    timer = null;
  };

  function reset(problem: VoiceInputView['problem'] = ''): void {
    clearTimer();
    run = null;
    deliver = null;
    set({ listening: false, transcribing: false, problem });
  }

  async function finish(): Promise<void> {
    if (!get().listening || run === null) return;
    const mine = run;
    const current = () => run === mine;
    clearTimer();
    set({ listening: false, transcribing: true });
    core.quiet('voice_state', { phase: 'processing', run: mine });
    const spoken = deps.now() - startedAt;
    try {
      const answer = await withTimeLimit(
        deps.invoke('stop_native_recording_and_transcribe', { prompt: '' }),
        stopLimitMs(spoken),
        'timeout',
        deps.timers,
      );
      if (!current()) return;
      const text = basicCleanup(typeof answer === 'string' ? answer : '', deps.state().vocabulary.vocabularyWords());
      if (text === '') {
        set({ problem: 'missed' });
      } else {
        const before = typed.trim() ? `${typed.trimEnd()} ` : '';
        deliver?.(`${before}${text}`);
      }
    } catch (error) {
      if (current()) set({ problem: String(error).includes('MIC_SILENT') ? 'mic' : 'missed' });
    } finally {
      core.quiet('voice_state', { phase: 'idle', run: mine });
      if (current()) {
        run = null;
        set({ transcribing: false });
      }
    }
  }

  return {
    toggle(text, callback) {
      if (get().listening) {
        void finish();
        return;
      }
      if (core.view.get().isRecording || get().transcribing) return;
      typed = text;
      deliver = callback;
      set({ listening: true, transcribing: false, problem: '' });
      const mine = core.nextRun();
      run = mine;
      startedAt = deps.now();
      deps.invoke('start_native_recording', {}).catch(() => {
        if (run !== mine) return;
        reset('mic');
        core.quiet('voice_state', { phase: 'idle', run: mine });
      });
      core.quiet('voice_state', { phase: 'listening', run: mine, limitSecs: LIMITS.voiceInputMaxMs / 1000 });
      timer = deps.timers.setTimeout(() => void finish(), LIMITS.voiceInputMaxMs);
    },
    cancel() {
      clearTimer();
      if (get().listening && run !== null) {
        core.quiet('stop_native_recording_and_transcribe', { prompt: '' });
        core.quiet('voice_state', { phase: 'idle', run });
      }
      reset();
    },
    reset,
    run: () => run,
  };
}
