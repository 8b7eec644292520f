// What a finished transcript becomes: a folder, a note, a history record, a polish request,
// and a paste or a copy.
import { errorCode } from '../bridge/reply';
import type { AppContextRecord, FieldContextRecord, PolishResult } from '../bridge/commands';
import { localHourMinute, currentTimeText } from '../data/dates';
import { SAVED_MESSAGES_ID } from '../data/folders';
import type { HistoryRecord, Style } from '../data/records';
import type { MainState } from '../state/mainState';
import {
  applyQuickPhrases,
  basicCleanup,
  cleanContent,
  formatForInsertion,
  inferAssistantFolder,
  parseFolderCommand,
  type InferredFolder,
} from '../text';
import type { FlowCore } from './core';
import { backText, engineErrorHeadline } from './notices';
import { polishRequest } from './polishRequest';
import { LIMITS, withTimeLimit } from './timeLimits';
import { EMPTY_FIELD, pipelineResult, type Intent, type PipelineResult } from './types';

const SAVED_MESSAGES = 'Saved Messages';
const MIN_LATENCY_MS = 8;

// The focused field, asked for at once when the recording ends; waited for in the pipeline.
export interface FieldRequest {
  sentAt: number;
  answer: Promise<FieldContextRecord>;
}

export interface PipelineInput {
  st: MainState;
  transcript: string;
  forcedStyle: Style | null;
  appName: string | null;
  aiAllowed: boolean;
  intent: Intent;
  target: AppContextRecord | null;
  field: FieldRequest | null;
  chosenFolder: string | null;
  durationSec: number;
  // The processing generation the pipeline began in.
  generation: number;
}

export function askField(core: FlowCore, target: AppContextRecord): FieldRequest {
  const { deps } = core;
  const answer = withTimeLimit(deps.invoke('focused_text_field', { bundleId: target.bundle_id }), LIMITS.fieldContextMs, 'timeout', deps.timers)
    .then((f) => (f && typeof f === 'object' ? f : { ...EMPTY_FIELD }))
    .catch(() => ({ ...EMPTY_FIELD }));
  return { sentAt: deps.now(), answer };
}

const axText = (ax: unknown) => (typeof ax === 'string' ? ax : JSON.stringify(ax ?? null));

export async function runPipeline(core: FlowCore, input: PipelineInput): Promise<PipelineResult> {
  const { deps, refs } = core;
  const { st, transcript, intent, target } = input;
  const cancelled = () => input.generation !== refs.generation;
  if (transcript.trim() === '') return pipelineResult('none');

  // The field the text goes into.
  let field: FieldContextRecord = { ...EMPTY_FIELD };
  if (intent === 'dictation' && target && input.field) {
    field = await input.field.answer;
    if (cancelled()) return pipelineResult('cancelled');
  }
  const fieldMs = input.field ? deps.now() - input.field.sentAt : 0;
  deps.log(
    `field found=${field.found} single_line=${field.single_line} secure=${field.secure} no_box=${field.no_text_box} ` +
      `ax=${axText(field.ax)} before=${[...(field.before_text ?? '')].length} chars in ${fieldMs} ms`,
  );

  // A password field: nothing is typed, stored or sent.
  if (field.secure) {
    core.setStatus("⚠️ That's a password field, so nothing was typed or saved.");
    return pipelineResult('secure');
  }

  // The style and whether the Kelvo Engine may be used.
  const appName = input.appName || target?.app_name || st.core.get().target.app_name || '';
  const plan = st.styles.polishPlan(appName, input.forcedStyle);
  const style = plan.style ?? st.settings.polishStyle.get();
  const useEngine = input.aiAllowed && plan.aiEnabled;
  st.settings.polishStyle.set(style);
  core.patch({ polishStyle: style });
  const planAt = deps.now();

  // A spoken "create a folder" makes it and ends here.
  const folders = st.folders.smartFolders.get();
  const command = parseFolderCommand(transcript, folders.map((f) => f.name));
  if (command?.kind === 'create') {
    const id = st.folders.createFolder(command.folder);
    const made = st.folders.smartFolders.get().find((f) => f.id === id);
    const name = made?.name ?? command.folder;
    if (id) {
      st.folders.selectedFolderId.set(id);
      st.page.set('notetaker');
    }
    core.setStatus(`📁 Created Smart Folder "${name}" (synced to ~/Documents/Kelvo-Flow-Folders/${name})`);
    return pipelineResult('created', { folder: name, folderId: id ?? undefined });
  }
  const adds = command?.kind === 'add';

  // A folder note without a chosen folder or a spoken one: the folder it speaks of.
  const chosen = input.chosenFolder;
  let inferred: InferredFolder | null = null;
  if (intent === 'assistant' && !chosen && !adds) {
    const selectedId = st.folders.selectedFolderId.get();
    inferred = inferAssistantFolder(transcript, folders, folders.find((f) => f.id === selectedId) ?? null);
  }

  // The local text, used for every style until the Kelvo Engine answers.
  const body = (adds ? command.content : '') || inferred?.content || transcript;
  const phrasedTranscript = applyQuickPhrases(transcript, st.vocabulary.effectivePhrases());
  const local = basicCleanup(applyQuickPhrases(body, st.vocabulary.effectivePhrases()), st.vocabulary.vocabularyWords());
  let latency = Math.max(MIN_LATENCY_MS, deps.now() - planAt);
  core.patch({
    rawTranscript: transcript,
    polishVariants: { professional: local, casual: local, concise: local },
    polishedTranscript: local,
    lastLatency: latency,
  });
  const stamp = core.stamp();
  const entryId = `entry-${stamp}`;
  const savedId = `saved-${stamp}`;

  // Filed before polishing, so nothing is lost when the engine fails.
  let filedFolder: { id: string; name: string } | null = null;
  let preview = local;
  const fileInto = (folderName: string, status: (name: string) => string) => {
    const filed = st.folders.fileNote(folderName, body, local, { entryId, select: true, appName: appName || undefined });
    const name = st.folders.smartFolders.get().find((f) => f.id === filed.folderId)?.name ?? folderName;
    filedFolder = { id: filed.folderId, name };
    core.setStatus(status(name));
  };
  const savedCopy = !adds && intent !== 'assistant' && input.aiAllowed;
  if (adds) {
    fileInto(chosen || command.folder, (name) => `📁 Added to "${name}"`);
  } else if (intent === 'assistant') {
    fileInto(chosen || inferred?.folder || 'Notes', (name) => `📁 Note added to "${name}"`);
  } else {
    core.setStatus(`Polished (${style}) • Copied & backed up to "${SAVED_MESSAGES}"`);
  }
  // The core runs commands on a pool of workers, so a copy still on its way could replace what
  // the paste has just put on the clipboard: the paste waits for the last copy sent. Without the
  // Kelvo Engine a paste (or a copy) that follows at once puts the text there itself, so the local
  // text is copied only when nothing else will be.
  let copying: Promise<void> | null = null;
  const copyLocal = () => {
    copying ??= st.copyText(local);
  };
  const copied = async () => {
    if (copying) await withTimeLimit(copying, LIMITS.copyBeforePasteMs, 'timeout', deps.timers).catch(() => undefined);
    return !cancelled();
  };

  // The history record, and the copy in Saved Messages. Without the Kelvo Engine they are
  // written just after the paste is sent: writing a large folder list costs more than the rest.
  const historyId = String(stamp);
  const record: HistoryRecord = {
    id: historyId,
    timestamp: localHourMinute(stamp),
    rawText: transcript,
    polishedText: local,
    style,
    appName,
    latencyMs: latency,
    createdAt: new Date(stamp).toISOString(),
  };
  const routed = (filedFolder as { name: string } | null)?.name ?? (savedCopy ? SAVED_MESSAGES : undefined);
  if (routed) record.folderRouted = routed;
  if (input.durationSec > 0) record.durationSec = input.durationSec;
  let recordsWritten = false;
  const writeRecords = () => {
    if (recordsWritten) return;
    recordsWritten = true;
    if (savedCopy) st.folders.fileNote(SAVED_MESSAGES, transcript, local, { entryId: savedId, appName: appName || undefined });
    if (st.settings.storeHistory.get()) st.history.add(record);
  };

  // The Kelvo Engine.
  let written = local;
  let createdName: string | null = null;
  let failed: Pick<PipelineResult, 'aiFailed' | 'accountProblem' | 'reason'> | null = null;
  if (useEngine) {
    copyLocal();
    writeRecords();
    const args = polishRequest({
      transcript: phrasedTranscript,
      intent,
      style,
      instructions: plan.instructions,
      target,
      appName,
      field,
      contextAwareness: st.settings.contextAwareness.get(),
      vocabulary: st.vocabulary.polishVocabulary(),
      folderNames: folders.map((f) => f.name),
      wantsTags: st.settings.folderAiAvailable.get() && (intent === 'assistant' || adds),
      nowText: currentTimeText(deps.now()),
    });
    const remembered = { args, fetched: new Set<Style>([style]), texts: {} as Partial<Record<Style, string>> };
    refs.lastPolish = remembered;
    core.patch({ isProcessing: true });
    const sentAt = deps.now();
    let reply: PolishResult | null = null;
    try {
      reply = await withTimeLimit(deps.invoke('kelvo_polish', args), LIMITS.polishMs, 'ai_unavailable', deps.timers);
    } catch (error) {
      if (cancelled()) return pipelineResult('cancelled');
      const code = errorCode(error);
      const reason = engineErrorHeadline(code);
      failed = { aiFailed: true, accountProblem: code === 'sign_in', reason };
      deps.log(`polish failed: ${String(error)}`);
      core.setStatus(`⚠️ ${reason}, so only a basic clean-up was applied.`);
    }
    if (cancelled()) return pipelineResult('cancelled');
    const text = typeof reply?.text === 'string' ? reply.text : '';
    if (reply && text.trim() !== '') {
      const ms = deps.now() - sentAt;
      deps.log(`polish engine=${reply.engine || '?'} in ${ms} ms${reply.warning ? ` warning=${reply.warning}` : ''}`);
      written = text;
      remembered.texts[style] = text;
      latency = Math.max(MIN_LATENCY_MS, deps.now() - planAt);
      if (refs.lastPolish === remembered) {
        core.patch({ polishVariants: { ...core.view.get().polishVariants, [style]: text }, polishedTranscript: text, lastLatency: latency });
        copying = st.copyText(text);
      }
      const action = (reply.folder_action ?? '').toLowerCase();
      const answerFolder = (reply.folder_name ?? '').trim();
      const content = (reply.folder_content ?? '').trim();
      if (action === 'create' && answerFolder && !adds && !chosen) {
        const id = st.folders.createFolder(answerFolder);
        createdName = st.folders.smartFolders.get().find((f) => f.id === id)?.name ?? answerFolder;
        core.setStatus(`📁 Created Smart Folder "${createdName}"`);
      } else if ((action === 'add' && answerFolder) || adds || intent === 'assistant') {
        const already = filedFolder as { name: string } | null;
        const folderName =
          chosen || already?.name || (adds ? command.folder : '') || inferred?.folder || answerFolder || 'Notes';
        const raw = (adds ? command.content : '') || reply.folder_content || body;
        const noteText = content || cleanContent(text);
        if (!already && savedCopy) st.folders.deleteFolderEntry(SAVED_MESSAGES_ID, savedId);
        const filed = st.folders.fileNote(folderName, raw, noteText, { entryId, smart: reply, appName: appName || undefined });
        const name = st.folders.smartFolders.get().find((f) => f.id === filed.folderId)?.name ?? folderName;
        filedFolder = { id: filed.folderId, name };
        preview = noteText;
        core.setStatus(`📁 Added to "${name}" and polished`);
      } else {
        if (savedCopy) st.folders.fileNote(SAVED_MESSAGES, transcript, text, { entryId: savedId, appName: appName || undefined });
        core.setStatus(`✨ Polished by the Kelvo Engine (${style}) • Copied & saved in "${SAVED_MESSAGES}"`);
      }
      const routedNow = (filedFolder as { name: string } | null)?.name ?? SAVED_MESSAGES;
      st.history.update(historyId, { polishedText: text, latencyMs: latency, folderRouted: routedNow });
    }
  }

  try {
    return await deliver();
  } finally {
    writeRecords();
  }

  async function deliver(): Promise<PipelineResult> {
    // What the answer made.
    if (cancelled()) return pipelineResult('cancelled');
    const storeHistory = st.settings.storeHistory.get();
    const filedNow = filedFolder as { id: string; name: string } | null;
    const openDraft = st.drafts.openNoteId.get();
    const intoDraft = intent === 'dictation' && !target && st.page.get() === 'scratchpad' && !!openDraft;
    const pastes = !createdName && !filedNow && !intoDraft && intent === 'dictation' && input.aiAllowed;
    if (!pastes) copyLocal();
    if (createdName) return pipelineResult('created', { ...failed, folder: createdName });
    if (filedNow) {
      return pipelineResult('filed', {
        ...failed,
        folder: filedNow.name,
        folderId: filedNow.id,
        entryId,
        preview,
        back: backText('filed', storeHistory, filedNow.name),
      });
    }

    // Dictating into an open draft.
    if (intoDraft && openDraft) {
      st.drafts.appendToNote(openDraft, written);
      return pipelineResult('draft', { ...failed, back: backText('draft', storeHistory) });
    }

    // Paste, or copy when there is nowhere to paste.
    const app = target?.app_name || '';
    deps.log(`paste? intent=${intent} folder=- cloud=${input.aiAllowed} target=${app || 'none'}/${target?.bundle_id || 'none'}`);
    if (intent !== 'dictation' || !input.aiAllowed) return pipelineResult('none', { ...failed });
    let second: FieldContextRecord | null = null;
    if (field.no_text_box && !field.secure && target) second = await askField(core, target).answer;
    if (field.no_text_box && second?.no_text_box) {
      if (!(await copied())) return pipelineResult('cancelled');
      const done = await deps.invoke('copy_to_clipboard', { text: written }).catch(() => false);
      deps.log(`paste skipped: no text box in ${app || 'none'} (ax=${axText(second.ax)}), copied=${done === true}`);
      if (app) st.missedApps.noteMissed(app);
      return pipelineResult('copied', { ...failed });
    }
    const text = formatForInsertion(written, second?.found ? second : field);
    if (!(await copied())) return pipelineResult('cancelled');
    const pasteAt = deps.now();
    const pasting = withTimeLimit(
      deps.invoke('inject_text_into_active_app', { text, targetApp: target?.app_name ?? null, targetBundleId: target?.bundle_id ?? null }),
      LIMITS.pasteMs,
      'timeout',
      deps.timers,
    );
    writeRecords();
    try {
      const pasted = await pasting;
      deps.log(`paste result=${pasted} in ${deps.now() - pasteAt} ms`);
      if (pasted === true) {
        if (app) st.missedApps.notePasted(app);
        return pipelineResult('inserted', { ...failed, back: backText('inserted', storeHistory) });
      }
      return pipelineResult('copied', { ...failed });
    } catch (error) {
      copyLocal(); // the paste may have failed before its own copy: the text still reaches a clipboard
      deps.log(`paste error=${String(error)}`);
      if (!String(error).includes('ACCESSIBILITY_DENIED')) return pipelineResult('copied', { ...failed });
      core.setStatus(core.say('pasteBlockedStatus'));
      if (!refs.accessibilityOpened) {
        refs.accessibilityOpened = true;
        core.quiet('open_accessibility_settings', {});
      }
      return pipelineResult('copied', { ...failed, pasteBlocked: true });
    }
  }
}
