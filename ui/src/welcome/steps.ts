// The welcome setup's steps: their order, which ones this desktop shows, when a step counts as
// done, and the step kept in storage so the setup carries on where it was left.
import type { PermissionReport } from '../bridge/commands';
import { KEYS } from '../data/keys';
import { readText, writeText, type KeyValueStorage } from '../data/storage';
import type { PlatformFacts } from '../platform/wording';

export type WelcomeStepId = 'welcome' | 'account' | 'microphone' | 'speech' | 'accessibility' | 'input' | 'dictation' | 'try';

export const WELCOME_STEPS: readonly WelcomeStepId[] = ['welcome', 'account', 'microphone', 'speech', 'accessibility', 'input', 'dictation', 'try'];

// Linux has no system recogniser to allow and no Apple Dictation to move off the key.
const MAC_ONLY: readonly WelcomeStepId[] = ['speech', 'dictation'];

export function visibleSteps(facts: PlatformFacts): WelcomeStepId[] {
  return WELCOME_STEPS.filter((id) => facts.os === 'macos' || !MAC_ONLY.includes(id));
}

const PERMISSION_STEPS: readonly WelcomeStepId[] = ['microphone', 'speech', 'accessibility', 'input', 'dictation'];

export function isPermissionStep(id: WelcomeStepId): boolean {
  return PERMISSION_STEPS.includes(id);
}

export interface SetupFacts {
  signedIn: boolean;
  // Null until the first permission answer.
  permissions: PermissionReport | null;
  // A written text appeared since the setup opened.
  wroteSinceOpen: boolean;
}

export function conditionHolds(id: WelcomeStepId, facts: SetupFacts): boolean {
  const p = facts.permissions;
  switch (id) {
    case 'welcome':
      return true;
    case 'account':
      return facts.signedIn;
    case 'microphone':
      return p?.microphone === 'allowed';
    case 'speech':
      return p?.speech === 'allowed';
    case 'accessibility':
      return p?.accessibility === true;
    case 'input':
      return p?.input_monitoring === true;
    case 'dictation':
      return p !== null && p.dictation_on_fn !== true;
    case 'try':
      return facts.wroteSinceOpen;
  }
}

// Ticked on the rail: never the current step, the welcome only once passed, the others when
// their condition holds.
export function stepDone(id: WelcomeStepId, current: WelcomeStepId, facts: SetupFacts): boolean {
  if (id === current) return false;
  const before = WELCOME_STEPS.indexOf(id) < WELCOME_STEPS.indexOf(current);
  return (before || id !== 'welcome') && conditionHolds(id, facts);
}

// The permissions are read again every 1500 ms while such a step is on screen.
export const PERMISSION_REFRESH_MS = 1500;

export function needsPermissionRefresh(current: WelcomeStepId, facts: SetupFacts): boolean {
  return isPermissionStep(current) && !conditionHolds(current, facts);
}

// A stored step this desktop hides (a setup begun on a Mac profile copied over) goes on at the
// next shown step; anything unknown starts at the beginning.
export function shownStep(id: string | null, shown: readonly WelcomeStepId[]): WelcomeStepId {
  const at = WELCOME_STEPS.indexOf(id as WelcomeStepId);
  if (at < 0) return shown[0];
  return shown.find((s) => WELCOME_STEPS.indexOf(s) >= at) ?? shown[shown.length - 1];
}

// The step is kept as its id, as plain text (an older page wrote it as a JSON string).
export function readStoredStep(storage: KeyValueStorage): string | null {
  const text = readText(storage, KEYS.welcomeStep);
  if (text === null) return null;
  const bare = text.trim().replace(/^"(.*)"$/, '$1');
  return bare || null;
}

export function storeStep(storage: KeyValueStorage, id: WelcomeStepId, log: (message: string) => void): void {
  const error = writeText(storage, KEYS.welcomeStep, id);
  if (error !== null) log(`welcome setup: step not kept: ${error}`);
}

