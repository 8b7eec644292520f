// The first dictation of a session compiles every text-rule pattern on the way to the paste.
// Running the rules once on a sample while the user is still speaking moves that cost off it.
import type { MainState } from '../state/mainState';
import { applyQuickPhrases, basicCleanup, classifySubject, formatForInsertion, inferAssistantFolder, parseFolderCommand } from '../text';
import { EMPTY_FIELD } from './types';

const SAMPLE = 'um so add to work: send the the invoice btw pls by friday wait no monday';

export function warmTextRules(st: MainState): void {
  const folders = st.folders.smartFolders.get();
  const phrased = applyQuickPhrases(SAMPLE, st.vocabulary.effectivePhrases());
  const cleaned = basicCleanup(phrased, st.vocabulary.vocabularyWords());
  parseFolderCommand(phrased, folders.map((f) => f.name));
  parseFolderCommand('create a folder called sample', folders.map((f) => f.name));
  inferAssistantFolder(phrased, folders, null);
  classifySubject(cleaned);
  formatForInsertion(cleaned, { ...EMPTY_FIELD, found: true, before_text: 'Hi,' });
}
