// The dictation flow of the main window: one object per main application, driven by the core's
// events, the window's keys and the screens' operations.
import type { BarNotice } from '../bar/types';
import type { AppContextRecord } from '../bridge/commands';
import type { HistoryRecord, Style } from '../data/records';
import { STYLES } from '../data/records';
import type { Store } from '../state/store';
import { createBarChannel } from './bar';
import { createCore, type FlowDeps } from './core';
import { createPermissionWatch, onPillAction, onRescue, onVoiceGesture, statusFor, type GestureActions } from './events';
import { runPipeline } from './pipeline';
import { polishDraft, selectPolishStyle } from './polishStyles';
import { cancelRecording, finishRecording, startRecording } from './recording';
import { resultNotice } from './notices';
import { OWN_BUNDLE_ID } from './polishRequest';
import type { FlowFacts } from './windowKeys';
import type { FlowView, Intent, RecordingMode } from './types';
import { createVoiceInput, type VoiceInput } from './voiceInput';

export type { FlowDeps } from './core';

export interface FlowOperations {
  startStudioDictation(): void;
  stopDictation(): Promise<void>;
  cancelDictation(): void;
  startNoteCapture(): void;
  startFolderNote(folderName: string): void;
  selectPolishStyle(style: Style): void;
  repolishHistoryItem(record: HistoryRecord): Promise<void>;
  polishNote(id: string): Promise<void>;
  voiceInput: Pick<VoiceInput, 'toggle' | 'cancel'>;
  checkEngine(): Promise<boolean>;
}

export interface Flow extends FlowOperations {
  view: Store<FlowView>;
  onVoiceEvent(name: 'voice-gesture' | 'pill-action' | 'voice-rescue', payload: unknown): void;
  onSystemWatch(payload: unknown): void;
  // `bar-choose-folder`: the folder for the note being spoken (null: let the flow choose).
  chooseFolder(name: string | null): void;
  onNoticeDone(id: unknown): void;
  showNotice(notice: BarNotice): void;
  hideBar(): void;
  // For the window's keys.
  keyFacts(): FlowFacts;
  startFromWindow(mode: Exclude<RecordingMode, 'idle'>): void;
  // The Alt+Space shortcut was pressed.
  onShortcut(): void;
  // The platform is known now: the idle status takes its wording.
  refreshWording(): void;
  stop(): void;
}

const OWN_APP: AppContextRecord = { app_name: 'Kelvo Flow', bundle_id: OWN_BUNDLE_ID, before_text: '' };

export function createFlow(deps: FlowDeps): Flow {
  const bar = createBarChannel({
    emit: deps.emit,
    togglePill: (pillMode) => void deps.invoke('toggle_floating_pill', { pillMode }).catch(() => undefined),
  });
  const core = createCore(deps, bar, deps.state().settings.polishStyle.get());
  const voiceInput = createVoiceInput(core);
  const watch = createPermissionWatch(core);

  // Home shows the latest dictation until a new one is made.
  const latest = deps.state().history.latest();
  if (latest) {
    core.patch({
      rawTranscript: latest.rawText,
      polishedTranscript: latest.polishedText,
      polishVariants: { professional: latest.polishedText, casual: latest.polishedText, concise: latest.polishedText },
      lastLatency: latest.latencyMs,
    });
  }

  function start(mode: Exclude<RecordingMode, 'idle'>, intent: Intent, options: { coreStarted: boolean; target?: AppContextRecord | null; status: string }): void {
    if (core.view.get().isRecording) return;
    core.setStatus(options.status);
    startRecording(core, { coreStarted: options.coreStarted, mode, intent, target: options.target, beforeStart: () => voiceInput.reset() });
  }

  const actions: GestureActions = {
    start(mode, intent, target) {
      if (core.view.get().isRecording) return;
      bar.show(false);
      start(mode, intent, { coreStarted: true, target, status: statusFor(core, mode) });
    },
    finish: () => void finishRecording(core),
    cancel: (quiet) => cancelRecording(core, quiet),
    cancelVoiceInput() {
      if (!core.view.get().voiceInput.listening) return false;
      voiceInput.cancel();
      return true;
    },
  };

  let engineChecks = 0;

  // Keep the idle status in the platform's wording once it is known.
  let idleText = core.view.get().statusText;
  const refreshIdle = () => {
    const next = core.say('idleStatus');
    if (core.view.get().statusText === idleText) core.setStatus(next);
    idleText = next;
  };

  function fromWindow(mode: Exclude<RecordingMode, 'idle'>, intent: Intent, status: string, showBar: boolean): void {
    if (core.view.get().isRecording) return;
    if (showBar) bar.show(true);
    start(mode, intent, { coreStarted: false, status });
  }

  return {
    view: core.view,
    onVoiceEvent(name, payload) {
      if (name === 'voice-gesture') onVoiceGesture(core, payload, actions);
      else if (name === 'pill-action') onPillAction(core, payload, actions);
      else onRescue(core, payload, (run, reason) => {
        if (voiceInput.run() !== run) return false;
        voiceInput.reset(reason === 'mic_lost' ? 'mic' : '');
        return true;
      });
    },
    onSystemWatch: (payload) => watch.onStatus(payload),
    refreshWording: refreshIdle,
    chooseFolder(name) {
      deps.state().chosenFolder.set(name);
      bar.remember({ chosenFolder: name });
    },
    onNoticeDone: (id) => bar.noticeDone(id),
    showNotice(notice) {
      bar.show(true);
      bar.notice(notice);
    },
    hideBar: () => bar.hide(),
    keyFacts: () => ({ hotkey: deps.state().settings.hotkey.get(), recording: core.view.get().isRecording, mode: core.view.get().mode }),
    startFromWindow(mode) {
      fromWindow(mode, 'dictation', mode === 'latched' ? core.say('listeningWindowLatched') : 'Listening • Release to polish and paste', true);
    },
    onShortcut() {
      const v = core.view.get();
      if (v.isRecording) {
        if (v.mode === 'latched') void finishRecording(core);
        return;
      }
      fromWindow('latched', 'dictation', core.say('listeningShortcutLatched'), true);
    },
    startStudioDictation: () => fromWindow('latched', 'dictation', core.say('listeningLatched'), false),
    stopDictation: () => finishRecording(core),
    cancelDictation: () => cancelRecording(core, false),
    startNoteCapture: () => fromWindow('latched', 'assistant', core.say('listeningLatched'), false),
    startFolderNote(folderName) {
      if (core.view.get().isRecording) return;
      fromWindow('latched', 'assistant', core.say('listeningLatched'), false);
      const st = deps.state();
      st.chosenFolder.set(folderName);
      core.refs.captureFolder = folderName;
      core.refs.target = null;
      st.core.set((c) => ({ ...c, target: OWN_APP }));
      bar.remember({ chosenFolder: folderName });
    },
    selectPolishStyle: (style) => {
      if ((STYLES as readonly string[]).includes(style)) selectPolishStyle(core, style);
    },
    async repolishHistoryItem(record) {
      const st = deps.state();
      st.page.set('dictation');
      const style = (STYLES as readonly string[]).includes(record.style) ? (record.style as Style) : null;
      core.patch({ isProcessing: true });
      const run = core.refs.runId;
      core.refs.processingRun = run;
      const result = await runPipeline(core, {
        st,
        transcript: record.rawText,
        forcedStyle: style,
        appName: record.appName,
        aiAllowed: true,
        intent: 'dictation',
        target: null,
        field: null,
        chosenFolder: null,
        durationSec: 0,
        generation: core.refs.generation,
      });
      if (core.refs.processingRun === run) core.patch({ isProcessing: false });
      if (result.result !== 'cancelled' && bar.shown()) {
        bar.notice(resultNotice(result, { storeHistory: st.settings.storeHistory.get(), seconds: 0, facts: deps.platform() }));
      }
    },
    polishNote: (id) => polishDraft(core, id),
    voiceInput: { toggle: voiceInput.toggle, cancel: voiceInput.cancel },
    async checkEngine() {
      const mine = ++engineChecks;
      core.patch({ engineOnline: null });
      const online = await deps.invoke('kelvo_status', {}).then((v) => v === true, () => false);
      if (mine === engineChecks) core.patch({ engineOnline: online });
      return online;
    },
    stop() {
      core.stopTimers();
      watch.stop();
      voiceInput.reset();
    },
  };
}
