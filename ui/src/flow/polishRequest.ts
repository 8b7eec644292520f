// What the page sends with a dictation: the recognition prompts and the polish request.
import type { AppContextRecord, ArgsOf } from '../bridge/commands';
import type { Style } from '../data/records';
import { appKind, withoutBidiMarks, type FieldContext } from '../text';
import type { Intent } from './types';

export const OWN_BUNDLE_ID = 'com.tessaro.kelvoflow';
export const WRITTEN_NOTE_INSTRUCTIONS =
  'This is a written note, not speech: keep its structure and line breaks unless they are clearly wrong.';
const HINT_CHARS = 40;
const BEFORE_CHARS = 200;
const FOLDERS_SENT = 30;

export type PolishArgs = ArgsOf<'kelvo_polish'>;

// The final transcription's prompt: the folders as folders, the command words, the vocabulary.
export function recognitionPrompt(folderNames: readonly string[], vocabularyWords: readonly string[]): string {
  return [...folderNames.map((n) => `${n} folder`), 'add to folder, create folder', ...vocabularyWords].join(', ');
}

export function livePartialPrompt(folderNames: readonly string[]): string {
  return `${folderNames.join(', ')}, add to folder, first, second, third`;
}

export interface PolishRequestInput {
  transcript: string;
  intent: Intent;
  style: Style;
  instructions: string | null;
  target: AppContextRecord | null;
  appName: string;
  field: FieldContext;
  contextAwareness: boolean;
  vocabulary: string[];
  folderNames: readonly string[];
  // Tags, people and a date are asked for (folder AI is available, and this is a note).
  wantsTags: boolean;
  nowText: string;
}

export function polishRequest(input: PolishRequestInput): PolishArgs {
  const context = input.contextAwareness;
  const bundleId = input.target?.bundle_id ?? '';
  const appPackage = bundleId || (input.appName ? '' : OWN_BUNDLE_ID);
  const field = input.field.found ? input.field : null;
  const before = input.field.found ? input.field.before_text : input.target?.before_text ?? '';
  const args: PolishArgs = {
    transcript: input.transcript,
    style: input.style,
    mode: input.intent,
    appPackage: context ? appPackage : '',
    appLabel: context ? withoutBidiMarks(input.appName) || 'Kelvo Flow' : '',
    appKind: context ? appKind(appPackage, field) : 'other',
    fieldHint: context ? [...(input.field.hint ?? '')].slice(0, HINT_CHARS).join('') : '',
    beforeText: context && input.intent === 'dictation' ? [...(before ?? '')].slice(-BEFORE_CHARS).join('') : '',
    vocabulary: input.vocabulary,
    folders: input.folderNames.slice(0, FOLDERS_SENT),
  };
  if (input.instructions) args.instructions = input.instructions;
  if (input.wantsTags) {
    args.tags = true;
    args.now = input.nowText;
  }
  return args;
}

export function draftPolishRequest(text: string, vocabulary: string[]): PolishArgs {
  return {
    transcript: text,
    mode: 'dictation',
    appPackage: OWN_BUNDLE_ID,
    appLabel: 'Kelvo Flow',
    appKind: 'notes',
    fieldHint: '',
    beforeText: '',
    vocabulary,
    folders: [],
    instructions: WRITTEN_NOTE_INSTRUCTIONS,
    style: 'professional',
  };
}
