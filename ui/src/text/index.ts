// The transcript text rules: pure functions of their inputs, with no state and no calls.
export { basicCleanup } from './cleanup';
export { applyQuickPhrases, type Phrase } from './phrases';
export { canonicalFolderName, cleanFolderName, titleCase } from './folderNames';
export { classifySubject, DEFAULT_SUBJECT, type Priority, type SubjectClass } from './subject';
export {
  cleanContent,
  inferAssistantFolder,
  isSavedMessages,
  parseFolderCommand,
  type FolderCommand,
  type FolderRef,
  type InferredFolder,
} from './folderCommands';
export { appKind, kindOfBundle, type AppKind, type FieldContext } from './appKind';
export { formatForInsertion } from './insertion';
export { appCategory, styleCategory, withoutBidiMarks, CATEGORY_LABELS, type AppCategory, type StyleCategory } from './appCategory';
