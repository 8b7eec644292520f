// The core's events for the flow: voice gestures, Voice Bar actions, rescues, and the
// permission watch that warns on the Voice Bar.
import type { AppContextRecord } from '../bridge/commands';
import type { PermissionKind } from '../bar/types';
import { isRecord } from '../data/storage';
import type { FlowCore } from './core';
import { permissionNotice, rescueNotice } from './notices';
import { barListening } from './recording';
import type { Intent, RecordingMode } from './types';

export interface GestureActions {
  start(mode: Exclude<RecordingMode, 'idle'>, intent: Intent, target: AppContextRecord | null): void;
  finish(): void;
  cancel(quiet: boolean): void;
  cancelVoiceInput(): boolean;
}

function targetOf(payload: Record<string, unknown>): AppContextRecord | null {
  const t = payload.target;
  if (!isRecord(t)) return null;
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return { app_name: text(t.app_name), bundle_id: text(t.bundle_id), before_text: text(t.before_text) };
}

// Switches a running recording between holding and hands-free.
function switchMode(core: FlowCore, mode: Exclude<RecordingMode, 'idle'>, intent: Intent): void {
  core.patch({ mode, recordingIntent: intent, statusText: statusFor(core, mode) });
  core.bar.update(barListening(core, core.deps.state(), mode, intent));
}

export function statusFor(core: FlowCore, mode: Exclude<RecordingMode, 'idle'>): string {
  return mode === 'latched' ? core.say('listeningLatched') : 'Listening • Release to polish and paste';
}

export function onVoiceGesture(core: FlowCore, payload: unknown, act: GestureActions): void {
  if (!isRecord(payload) || typeof payload.name !== 'string') return;
  const name = payload.name;
  const intent: Intent = payload.assistant === true || name.endsWith('_assistant') ? 'assistant' : 'dictation';
  const recording = core.view.get().isRecording;
  switch (name) {
    case 'press':
      if (!recording) act.start('holding', intent, targetOf(payload));
      break;
    case 'hold_start':
    case 'hold_start_assistant':
      if (recording) switchMode(core, 'holding', intent);
      else act.start('holding', intent, targetOf(payload));
      break;
    case 'tap':
    case 'tap_assistant':
      if (recording) switchMode(core, 'latched', intent);
      else act.start('latched', intent, targetOf(payload));
      break;
    case 'hold_end':
    case 'finish':
      if (recording) act.finish();
      break;
    case 'press_cancel':
      if (recording) act.cancel(true);
      break;
    default:
  }
}

export function onPillAction(core: FlowCore, payload: unknown, act: GestureActions): void {
  const action = isRecord(payload) ? payload.action : payload;
  if (action === 'cancel') {
    if (!act.cancelVoiceInput()) act.cancel(false);
  } else if (action === 'confirm') {
    if (core.view.get().isRecording) act.finish();
  }
}

export function onRescue(core: FlowCore, payload: unknown, resetVoiceInput: (run: number, reason: string) => boolean): void {
  if (!isRecord(payload) || typeof payload.run !== 'number') return;
  const reason = typeof payload.reason === 'string' ? payload.reason : '';
  const { refs } = core;
  if (resetVoiceInput(payload.run, reason)) return;
  if (payload.run !== refs.runId) return;
  core.deps.log(`rescued (${reason})`);
  core.stopTimers();
  refs.generation += 1;
  refs.captureFolder = null;
  const notice = rescueNotice(reason);
  core.patch({
    isRecording: false,
    isProcessing: false,
    mode: 'idle',
    recordingIntent: 'dictation',
    statusText: notice ? `⚠️ ${notice.detail}` : 'Dictation stopped',
  });
  if (notice) {
    core.bar.show(true);
    core.bar.notice(notice);
  } else {
    core.bar.hide();
  }
}

const KINDS: PermissionKind[] = ['input_monitoring', 'accessibility'];
const RECHECK_MS = 5000;

export interface PermissionWatch {
  onStatus(payload: unknown): void;
  stop(): void;
}

export function createPermissionWatch(core: FlowCore): PermissionWatch {
  const warned: Record<PermissionKind, boolean> = { input_monitoring: false, accessibility: false };
  let recheck: unknown = null;
  const { deps } = core;

  function onStatus(payload: unknown): void {
    if (!isRecord(payload)) return;
    const mute = deps.state().settings.barWatchMute.get();
    let due: PermissionKind | null = null;
    for (const kind of KINDS) {
      if (payload[kind] === true) warned[kind] = false;
      else if (payload[kind] === false && !due && !warned[kind] && !mute[kind]) due = kind;
    }
    if (!due || deps.welcomeOpen()) return;
    if (core.view.get().isRecording || core.bar.state().phase !== 'idle') {
      if (recheck !== null) return;
      recheck = deps.timers.setTimeout(() => {
        recheck = null;
        deps.invoke('system_watch', {}).then(onStatus, () => undefined);
      }, RECHECK_MS);
      return;
    }
    warned[due] = true;
    deps.log(`bar notice: ${due} is off`);
    core.bar.show(true);
    core.bar.notice(permissionNotice(due, deps.platform()));
  }

  return {
    onStatus,
    stop: () => deps.timers.clearTimeout(recheck),
  };
}
