// The Rewrite Modes screen's rules: what the automatic choice shows, what each mode's button
// does, and when the engine being off disables them.
import type { RewriteMode, Style } from '../data/records';
import { MATCH_STYLE } from '../data/styles';

export function autoCardText(engineOn: boolean): string {
  return engineOn ? 'Runs this on everything you dictate, automatically.' : 'Kelvo Engine is off: dictations get a basic clean-up only.';
}

// The select shows a stored choice only when that mode still exists.
export function autoSelectValue(autoId: string, modes: readonly RewriteMode[]): string {
  return modes.some((m) => m.id === autoId) ? autoId : MATCH_STYLE;
}

export interface ModeButton {
  label: 'Applied to every dictation' | 'Apply automatically';
  disabled: boolean;
  // The automatic choice a click makes.
  choose: string;
}

// A click on the applied mode takes it off again: every app gets its own style back.
export function modeButton(mode: RewriteMode, autoId: string, engineOn: boolean): ModeButton {
  if (mode.id === autoId) return { label: 'Applied to every dictation', disabled: false, choose: MATCH_STYLE };
  return { label: 'Apply automatically', disabled: !engineOn, choose: mode.id };
}

export interface ModeForm {
  name: string;
  instructions: string;
  baseStyle: Style;
}

export const EMPTY_MODE_FORM: ModeForm = { name: '', instructions: '', baseStyle: 'professional' };

export function canSaveMode(form: ModeForm): boolean {
  return form.name.trim() !== '' && form.instructions.trim() !== '';
}
