// The permission state as the page shows it: System's permission rows, the list of what is
// missing at start with its status line and the settings page to open, and the start request.
import type { Invoke, PermissionReport } from '../bridge/commands';
import type { PlatformFacts } from '../platform/wording';

export type PermissionRowId = 'input' | 'accessibility' | 'microphone' | 'speech' | 'dictation';

export type PermissionAction =
  | { kind: 'pane'; pane: 'ListenEvent' | 'Accessibility' | 'Microphone' | 'SpeechRecognition' }
  | { kind: 'requestMicrophone' }
  | { kind: 'requestSpeech' }
  | { kind: 'keyboard' };

export interface PermissionRow {
  id: PermissionRowId;
  label: string;
  detail: string;
  // "Allowed", "Not allowed", "Checking…"; Apple Dictation's row says "OK" or "Uses fn".
  status: string;
  // Whether the row is fine (null before the first answer).
  ok: boolean | null;
  button: { label: string; action: PermissionAction } | null;
}

const SPEECH_DETAIL = 'Makes English dictation ready the moment you let go of fn, on this Mac only.';

function allowed(report: PermissionReport | null, ok: boolean | undefined): { status: string; ok: boolean | null } {
  if (!report) return { status: 'Checking…', ok: null };
  return ok ? { status: 'Allowed', ok: true } : { status: 'Not allowed', ok: false };
}

function macRows(p: PermissionReport | null): PermissionRow[] {
  const micNotAsked = p?.microphone === 'not_asked';
  const speechNotAsked = p?.speech === 'not_asked';
  const onFn = p?.dictation_on_fn === true;
  return [
    {
      id: 'input',
      label: 'Input Monitoring',
      detail: 'Lets Kelvo Flow hear the fn key in other apps',
      ...allowed(p, p?.input_monitoring),
      button: { label: 'Open settings', action: { kind: 'pane', pane: 'ListenEvent' } },
    },
    {
      id: 'accessibility',
      label: 'Accessibility',
      detail: 'Lets Kelvo Flow paste the text where your cursor is',
      ...allowed(p, p?.accessibility),
      button: { label: 'Open settings', action: { kind: 'pane', pane: 'Accessibility' } },
    },
    {
      id: 'microphone',
      label: 'Microphone',
      detail: micNotAsked ? "Lets Kelvo Flow hear you. macOS hasn't asked yet: click Allow to see its prompt." : 'Lets Kelvo Flow hear you',
      ...allowed(p, p?.microphone === 'allowed'),
      button: micNotAsked
        ? { label: 'Allow', action: { kind: 'requestMicrophone' } }
        : { label: 'Open settings', action: { kind: 'pane', pane: 'Microphone' } },
    },
    {
      id: 'speech',
      label: 'Speech Recognition',
      detail: speechNotAsked
        ? `${SPEECH_DETAIL} macOS hasn't asked yet: click Allow to see its prompt.`
        : `${SPEECH_DETAIL} Without it, dictation is a little slower.`,
      ...allowed(p, p?.speech === 'allowed'),
      button: speechNotAsked
        ? { label: 'Allow', action: { kind: 'requestSpeech' } }
        : { label: 'Open settings', action: { kind: 'pane', pane: 'SpeechRecognition' } },
    },
    {
      id: 'dictation',
      label: 'Apple Dictation shortcut',
      detail: onFn
        ? 'Set to fn, so macOS types its own transcript while Kelvo Flow records. Change it under Keyboard → Dictation → Shortcut.'
        : 'Not using fn',
      ...(p ? { status: onFn ? 'Uses fn' : 'OK', ok: !onFn } : { status: 'Checking…', ok: null }),
      button: { label: 'Keyboard settings', action: { kind: 'keyboard' } },
    },
  ];
}

// Linux has no privacy panes for the key and pasting (they work in any X11 session) and no
// system recogniser or system dictation: those rows say what they mean here, without a button.
function linuxRows(p: PermissionReport | null, key: string): PermissionRow[] {
  const micNotAsked = p?.microphone === 'not_asked';
  return [
    { id: 'input', label: 'Dictation key', detail: `Lets Kelvo Flow hear the ${key} key in other apps`, ...allowed(p, p?.input_monitoring), button: null },
    { id: 'accessibility', label: 'Pasting', detail: 'Lets Kelvo Flow paste the text where your cursor is', ...allowed(p, p?.accessibility), button: null },
    {
      id: 'microphone',
      label: 'Microphone',
      detail: micNotAsked ? 'Lets Kelvo Flow hear you. Click Allow to try the microphone.' : 'Lets Kelvo Flow hear you',
      ...allowed(p, p?.microphone === 'allowed'),
      button: micNotAsked
        ? { label: 'Allow', action: { kind: 'requestMicrophone' } }
        : { label: 'Open settings', action: { kind: 'pane', pane: 'Microphone' } },
    },
  ];
}

export function permissionRows(report: PermissionReport | null, facts: PlatformFacts): PermissionRow[] {
  return facts.os === 'linux' ? linuxRows(report, facts.dictationKey) : macRows(report);
}

export type MissingPermission = 'input' | 'accessibility' | 'microphone';

// What dictation still lacks, in the order the warning names them.
export function missingPermissions(report: PermissionReport): MissingPermission[] {
  const missing: MissingPermission[] = [];
  if (report.input_monitoring !== true) missing.push('input');
  if (report.accessibility !== true) missing.push('accessibility');
  if (report.microphone === 'denied') missing.push('microphone');
  return missing;
}

const MAC_ITEMS: Record<MissingPermission, string> = {
  input: 'Input Monitoring (Fn key in other apps)',
  accessibility: 'Accessibility (pasting)',
  microphone: 'Microphone',
};

const MAC_PANES: Record<MissingPermission, 'ListenEvent' | 'Accessibility' | 'Microphone'> = {
  input: 'ListenEvent',
  accessibility: 'Accessibility',
  microphone: 'Microphone',
};

export interface StartWarning {
  status: string | null;
  // The settings page opened with the warning.
  pane: 'ListenEvent' | 'Accessibility' | 'Microphone' | null;
}

export function startWarning(report: PermissionReport, facts: PlatformFacts): StartWarning {
  const missing = missingPermissions(report);
  if (facts.os === 'linux') {
    if (missing.length === 0) return { status: null, pane: null };
    const items: Record<MissingPermission, string> = {
      input: `the ${facts.dictationKey} key in other apps`,
      accessibility: 'pasting',
      microphone: 'the microphone',
    };
    return {
      status: `⚠️ Kelvo Flow can't use ${missing.map((m) => items[m]).join(' and ')} in this desktop session. Once that's fixed, reopen Kelvo Flow`,
      // Only the microphone has a settings page here; keys and pasting need an X11 session.
      pane: missing.includes('microphone') ? 'Microphone' : null,
    };
  }
  if (missing.length > 0) {
    return {
      status: `⚠️ Allow Kelvo Flow in System Settings → Privacy & Security → ${missing.map((m) => MAC_ITEMS[m]).join(' and ')}, then reopen Kelvo Flow`,
      pane: MAC_PANES[missing[0]],
    };
  }
  if (report.dictation_on_fn === true) {
    return { status: '⚠️ Apple Dictation also starts from the fn key: change its shortcut in System Settings → Keyboard → Dictation', pane: null };
  }
  return { status: null, pane: null };
}

export interface StartPermissionDeps {
  invoke: Invoke;
  // Asks for what is missing (the system's prompts) and warns; false while the welcome setup
  // is open, since it asks step by step.
  request: boolean;
  platform(): PlatformFacts;
  // The answer belongs to the account space that asked; false once another was built.
  current(): boolean;
  setPermissions(report: PermissionReport): void;
  setStatus(text: string): void;
  log(message: string): void;
}

// The first reading at start.
export async function readPermissionsAtStart(deps: StartPermissionDeps): Promise<void> {
  let report: PermissionReport;
  try {
    report = await deps.invoke('permission_status', { request: deps.request });
  } catch (error) {
    deps.log(`permissions not read: ${String(error)}`);
    return;
  }
  if (!deps.current()) return;
  deps.setPermissions(report);
  if (!deps.request) return;
  const warning = startWarning(report, deps.platform());
  if (warning.status) {
    deps.log(`permissions missing at start: ${missingPermissions(report).join(', ') || 'none (Apple Dictation on the key)'}`);
    deps.setStatus(warning.status);
  }
  if (warning.pane) {
    const pane = warning.pane;
    await deps.invoke('open_privacy_settings', { pane }).catch((error: unknown) => deps.log(`privacy settings not opened: ${String(error)}`));
  }
}

// A button of a permission row; every answer that carries the new report is kept.
export async function runPermissionAction(
  invoke: Invoke,
  action: PermissionAction,
  refresh: () => Promise<void>,
  setPermissions: (report: PermissionReport) => void,
  log: (message: string) => void,
): Promise<void> {
  try {
    switch (action.kind) {
      case 'pane':
        await invoke('open_privacy_settings', { pane: action.pane });
        return;
      case 'keyboard':
        await invoke('open_macos_keyboard_settings', {});
        return;
      case 'requestMicrophone':
        await invoke('request_microphone', {});
        await refresh();
        return;
      case 'requestSpeech':
        setPermissions(await invoke('request_permission', { kind: 'speech' }));
        return;
    }
  } catch (error) {
    log(`permissions: ${action.kind} failed: ${String(error)}`);
  }
}
