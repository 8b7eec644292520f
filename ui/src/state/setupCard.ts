// The sidebar's setup card: the steps a new machine still needs, from the permission report
// and the history. Hidden once the report was read and every step is done.
import type { CommandName, PermissionReport } from '../bridge/commands';
import { recordDate } from '../data/dates';
import type { HistoryRecord } from '../data/records';
import { say, showsMacOnlySteps, type PlatformFacts } from '../platform/wording';

export type SetupStepId = 'microphone' | 'keys' | 'pasting' | 'appleDictation' | 'dictate';

export interface SetupStep {
  id: SetupStepId;
  label: string;
  done: boolean;
}

export interface SetupCardView {
  steps: SetupStep[];
  // Whole percent, at least 8 so the bar never looks empty.
  progress: number;
  hidden: boolean;
}

// What a click on an unfinished step does.
export type SetupAction =
  | { kind: 'invoke'; cmd: Extract<CommandName, 'request_microphone' | 'open_privacy_settings' | 'open_macos_keyboard_settings'>; args: Record<string, string> }
  | { kind: 'home' };

export const MIN_PROGRESS = 8;
// A dictation into an application whose name holds this was made in Kelvo Flow itself.
const OWN_NAME = 'kelvo';

// The core reports Accessibility, Input Monitoring and Apple Dictation as booleans, the
// microphone as a status text; either form is read.
export function affirmative(value: unknown): boolean {
  return value === true || value === 'allowed';
}

export function dictatedElsewhere(history: readonly HistoryRecord[], now: number): boolean {
  return history.some((r) => {
    const app = (r.appName ?? '').trim().toLowerCase();
    return app !== '' && !app.includes(OWN_NAME) && recordDate(r, now) !== null;
  });
}

export function setupCard(
  permissions: PermissionReport | null,
  history: readonly HistoryRecord[],
  facts: PlatformFacts,
  now: number,
): SetupCardView {
  const p = permissions;
  const steps: SetupStep[] = [
    { id: 'microphone', label: 'Allow microphone', done: affirmative(p?.microphone) },
    { id: 'keys', label: say('setupKeyStep', facts), done: affirmative(p?.input_monitoring) },
    { id: 'pasting', label: 'Allow pasting', done: affirmative(p?.accessibility) },
  ];
  if (showsMacOnlySteps(facts) && affirmative(p?.dictation_on_fn)) {
    steps.push({ id: 'appleDictation', label: 'Take fn off Apple Dictation', done: false });
  }
  steps.push({ id: 'dictate', label: 'Dictate in another app', done: dictatedElsewhere(history, now) });
  const done = steps.filter((s) => s.done).length;
  return {
    steps,
    progress: Math.max(MIN_PROGRESS, Math.round((done / steps.length) * 100)),
    hidden: p !== null && done === steps.length,
  };
}

export function setupAction(id: SetupStepId, permissions: PermissionReport | null): SetupAction {
  switch (id) {
    case 'microphone':
      return permissions?.microphone === 'not_asked'
        ? { kind: 'invoke', cmd: 'request_microphone', args: {} }
        : { kind: 'invoke', cmd: 'open_privacy_settings', args: { pane: 'Microphone' } };
    case 'keys':
      return { kind: 'invoke', cmd: 'open_privacy_settings', args: { pane: 'ListenEvent' } };
    case 'pasting':
      return { kind: 'invoke', cmd: 'open_privacy_settings', args: { pane: 'Accessibility' } };
    case 'appleDictation':
      return { kind: 'invoke', cmd: 'open_macos_keyboard_settings', args: {} };
    case 'dictate':
      return { kind: 'home' };
  }
}
