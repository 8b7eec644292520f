// Starting, timing, cancelling and finishing a recording, and turning it into a transcript.
import type { BarNotice } from '../bar/types';
import type { AppContextRecord } from '../bridge/commands';
import { basicCleanup, isSavedMessages } from '../text';
import type { Folder } from '../data/records';
import { recordDate } from '../data/dates';
import type { MainState } from '../state/mainState';
import type { FlowCore } from './core';
import { resultNotice } from './notices';
import { askField, runPipeline } from './pipeline';
import { livePartialPrompt, recognitionPrompt } from './polishRequest';
import { warmTextRules } from './warmUp';
import { isTimeoutError, LIMITS, stopLimitMs, withTimeLimit } from './timeLimits';
import { acceptsTarget, type Intent, type RecordingMode } from './types';

const PARTIAL_EVERY_MS = 1200;
const PARTIAL_FIRST_MS = 1500;
const EARLY_PARTIAL_MS = 8000;
const TOO_SHORT_MS = 400;

export interface StartOptions {
  // The core began recording already (a gesture).
  coreStarted: boolean;
  mode: Exclude<RecordingMode, 'idle'>;
  intent: Intent;
  target?: AppContextRecord | null;
  // Runs before anything else starts (the voice input is reset here).
  beforeStart?: () => void;
}

// The folders offered on the bar for a folder note: pinned first, then by their newest note.
export function barFolders(list: readonly Folder[], now: number): string[] {
  const newest = (f: Folder) => f.entries.reduce((m, n) => Math.max(m, recordDate(n, now) ?? 0), 0);
  return list
    .filter((f) => !isSavedMessages(f))
    .map((f, i) => ({ f, i, pinned: f.pinned === true, newest: newest(f) }))
    .sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.newest - a.newest || a.i - b.i)
    .map((x) => x.f.name);
}

export function barListening(core: FlowCore, st: MainState, mode: RecordingMode, intent: Intent) {
  return {
    handsFree: mode === 'latched',
    assistant: intent === 'assistant',
    folders: intent === 'assistant' ? barFolders(st.folders.smartFolders.get(), core.deps.now()) : [],
    visibleFolders: st.settings.barFolders.get(),
  };
}

export function startRecording(core: FlowCore, options: StartOptions): void {
  const { deps, refs } = core;
  if (core.view.get().isRecording) return;
  options.beforeStart?.();
  const st = deps.state();
  const run = core.nextRun();
  core.patch({ isRecording: true, recordingDuration: 0, mode: options.mode, recordingIntent: options.intent });
  core.quiet('voice_state', { phase: 'listening', run, limitSecs: LIMITS.recordingMaxMs / 1000 });
  refs.startedAt = deps.now();
  if (st.settings.sounds.get()) core.quiet('play_dictation_sound', { kind: 'start' });

  refs.earlyPartial = '';
  refs.captureFolder = null;
  st.chosenFolder.set(null);

  core.bar.update({
    phase: 'listening',
    ...barListening(core, st, options.mode, options.intent),
    startedAt: refs.startedAt,
    notice: null,
    chosenFolder: null,
  });

  refs.target = null;
  refs.targetAsk = null;
  const take = (t: AppContextRecord | null | undefined) => {
    if (!acceptsTarget(t) || refs.runId !== run) return false;
    refs.target = t;
    st.core.set((c) => ({ ...c, target: t }));
    return true;
  };
  if (!take(options.target)) {
    const answer = deps.invoke('get_active_app_context', {}).then(
      (t) => (take(t) ? t : null),
      () => null,
    );
    refs.targetAsk = { run, answer };
  }

  refs.timers.tick = deps.timers.setInterval(() => core.patch({ recordingDuration: core.view.get().recordingDuration + 1 }), 1000);
  refs.timers.limit = deps.timers.setTimeout(() => void finishRecording(core), LIMITS.recordingMaxMs);
  refs.timers.partial = deps.timers.setInterval(() => askLivePartial(core, run), PARTIAL_EVERY_MS);

  refs.starting = null;
  if (!options.coreStarted) {
    const starting: Promise<unknown> = deps.invoke('start_native_recording', {}).catch(() => undefined);
    refs.starting = starting;
    void starting.then(() => {
      if (refs.starting === starting) refs.starting = null;
    });
  }
  core.quiet('kelvo_prewarm', {});
  if (!refs.rulesWarmed) {
    refs.rulesWarmed = true;
    deps.timers.setTimeout(() => warmTextRules(st), 0);
  }
}

function askLivePartial(core: FlowCore, run: number): void {
  const { deps, refs } = core;
  const recording = () => core.view.get().isRecording && refs.runId === run;
  if (!recording() || refs.partialInFlight) return;
  if (deps.now() - refs.startedAt < PARTIAL_FIRST_MS) return;
  if (!core.bar.shown() && !deps.hasFocus()) return;
  const st = deps.state();
  refs.partialInFlight = true;
  const prompt = livePartialPrompt(st.folders.smartFolders.get().map((f) => f.name));
  deps.invoke('transcribe_live_partial', { prompt }).then(
    (text) => {
      refs.partialInFlight = false;
      if (typeof text !== 'string' || text.trim() === '' || !recording()) return;
      core.bar.liveText(text);
      if (deps.now() - refs.startedAt <= EARLY_PARTIAL_MS) refs.earlyPartial = text;
      if (deps.hasFocus()) core.patch({ rawTranscript: text, polishedTranscript: basicCleanup(text, st.vocabulary.vocabularyWords()) });
    },
    () => {
      refs.partialInFlight = false;
    },
  );
}

export function cancelRecording(core: FlowCore, quiet: boolean): void {
  const { refs } = core;
  core.bar.hide();
  core.quiet('voice_state', { phase: 'idle', run: refs.runId });
  refs.captureFolder = null;
  if (core.view.get().isRecording) {
    core.stopTimers();
    const stop = () => core.quiet('stop_native_recording_and_transcribe', { prompt: '' });
    if (refs.starting) void refs.starting.then(stop);
    else stop();
    core.patch({ isRecording: false, mode: 'idle', recordingIntent: 'dictation' });
    if (!quiet) core.setStatus('Dictation cancelled');
  } else {
    refs.generation += 1;
    core.patch({ isProcessing: false });
  }
}

export async function finishRecording(core: FlowCore): Promise<void> {
  const { refs } = core;
  if (!core.view.get().isRecording) {
    core.bar.hide();
    return;
  }
  const run = refs.runId;
  await processRecording(core, run);
  core.quiet('voice_state', { phase: 'idle', run });
  if (refs.runId === run) refs.captureFolder = null;
}

async function processRecording(core: FlowCore, run: number): Promise<void> {
  const { deps, refs } = core;
  const st = deps.state();
  const generation = refs.generation;
  const dropped = () => generation !== refs.generation;
  const releasedAt = deps.now();
  const spokenMs = releasedAt - refs.startedAt;
  const durationSec = Math.floor(spokenMs / 1000);
  // The stop goes out before anything else the release sends: it is the one call the text waits
  // for, and the first sent is the one that gets the browser's open connection.
  const prompt = recognitionPrompt(st.folders.smartFolders.get().map((f) => f.name), st.vocabulary.vocabularyWords());
  const starting = refs.starting;
  const stop = () => deps.invoke('stop_native_recording_and_transcribe', { prompt });
  const stopping = withTimeLimit(starting ? starting.then(stop) : stop(), stopLimitMs(spokenMs), 'timeout', deps.timers);
  stopping.catch(() => undefined); // handled below, once the target is known
  core.quiet('voice_state', { phase: 'processing', run });
  core.bar.update({ phase: 'processing' });
  if (st.settings.sounds.get()) core.quiet('play_dictation_sound', { kind: 'stop' });
  const intent = core.view.get().recordingIntent;
  let target = refs.target;
  // A quick release can come before the answer about the application in front (its first look-up
  // is slow on some desktops): it is waited for, beside the stop, so the text still goes to that
  // field and a password field is still recognised.
  const pendingTarget = !target && refs.targetAsk?.run === run ? refs.targetAsk.answer : null;
  const chosenFolder = st.chosenFolder.get() ?? refs.captureFolder;
  core.stopTimers();
  refs.processingRun = run;
  core.patch({
    recordingIntent: 'dictation',
    mode: 'idle',
    isRecording: false,
    isProcessing: true,
    statusText: intent === 'assistant' ? 'Filing your note…' : 'Polishing…',
  });
  const doneProcessing = () => {
    if (refs.processingRun === run) core.patch({ isProcessing: false });
  };
  // A newer recording owns the bar while it listens: this one's outcome is not shown over it.
  const show = (notice: BarNotice | null) => {
    if (refs.runId !== run && core.view.get().isRecording) return;
    core.bar.notice(notice);
  };

  if (pendingTarget) target = await withTimeLimit(pendingTarget, LIMITS.fieldContextMs, 'timeout', deps.timers).catch(() => null);
  const field = intent === 'dictation' && target ? askField(core, target) : null;

  let transcript = '';
  let timedOut = false;
  try {
    const answer = await stopping;
    transcript = typeof answer === 'string' ? answer : '';
  } catch (error) {
    deps.log(`transcription failed: ${String(error)}`);
    timedOut = isTimeoutError(error);
    if (!dropped() && String(error).includes('MIC_SILENT')) {
      doneProcessing();
      core.setStatus(core.say('micBlockedStatus'));
      if (!refs.micPaneOpened) {
        refs.micPaneOpened = true;
        core.quiet('open_privacy_settings', { pane: 'Microphone' });
      }
      show({ headline: 'Microphone blocked', detail: core.say('micBlockedDetail'), tone: 'error' });
      return;
    }
  }
  if (dropped()) {
    deps.log('stopped before the text was ready: dropped');
    return;
  }
  deps.log(`transcribed ${deps.now() - releasedAt} ms after release`);

  if (transcript.trim() === '') transcript = refs.runId === run ? refs.earlyPartial : '';
  if (transcript.trim() === '') {
    doneProcessing();
    if (timedOut) {
      const text = '⚠️ Turning your speech into text took too long. Please try again.';
      core.setStatus(text);
      show({ headline: 'Stopped', detail: text, tone: 'error' });
      return;
    }
    deps.log('no speech heard');
    core.setStatus(core.say('noSpeechStatus'));
    const detail = spokenMs < TOO_SHORT_MS ? core.say('tooShortDetail') : "Didn't catch any words. Please try again.";
    show({ headline: 'Nothing heard', detail, tone: 'error' });
    return;
  }

  const result = await runPipeline(core, {
    st,
    transcript,
    forcedStyle: null,
    appName: target?.app_name ?? null,
    aiAllowed: true,
    intent,
    target,
    field,
    chosenFolder,
    durationSec,
    generation,
  });
  if (result.result === 'cancelled') {
    // A rescue may show its notice there, or a newer recording listen.
    if (core.bar.state().phase === 'processing') core.bar.hide();
    return;
  }
  doneProcessing();
  const seconds = (deps.now() - releasedAt) / 1000;
  deps.log(`done ${seconds.toFixed(1)} s after release (${result.result})`);
  show(resultNotice(result, { storeHistory: st.settings.storeHistory.get(), seconds, facts: deps.platform() }));
}
