// Quick phrases: a spoken trigger becomes its expansion.
import { replaceWholeWord } from './words';

export interface Phrase {
  trigger: string;
  expansion: string;
}

export function applyQuickPhrases(text: string, phrases: readonly Phrase[]): string {
  let out = text;
  for (const phrase of phrases) {
    const trigger = phrase.trigger.trim();
    if (trigger) out = replaceWholeWord(out, trigger, phrase.expansion);
  }
  return out;
}
