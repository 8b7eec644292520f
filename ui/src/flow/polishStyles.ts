// Changing the style of the last dictation, and polishing a draft.
import { errorCode } from '../bridge/reply';
import { basicCleanup } from '../text';
import type { Style } from '../data/records';
import type { FlowCore } from './core';
import { engineErrorHeadline } from './notices';
import { draftPolishRequest } from './polishRequest';
import { LIMITS, withTimeLimit } from './timeLimits';

export function selectPolishStyle(core: FlowCore, style: Style): void {
  const { deps, refs } = core;
  const st = deps.state();
  st.settings.polishStyle.set(style);
  const view = core.view.get();
  const remembered = refs.lastPolish;
  const known = remembered?.texts[style] ?? basicCleanup(view.rawTranscript, st.vocabulary.vocabularyWords());
  core.patch({ polishStyle: style, polishedTranscript: known });
  if (known) void st.copyText(known);
  if (!remembered || remembered.fetched.has(style)) return;
  remembered.fetched.add(style);
  core.patch({ isProcessing: true });
  const done = () => {
    if (refs.lastPolish === remembered) core.patch({ isProcessing: false });
  };
  withTimeLimit(deps.invoke('kelvo_polish', { ...remembered.args, style }), LIMITS.polishMs, 'ai_unavailable', deps.timers).then(
    (reply) => {
      done();
      const text = typeof reply?.text === 'string' ? reply.text : '';
      if (refs.lastPolish !== remembered || text.trim() === '') return;
      remembered.texts[style] = text;
      core.patch({ polishVariants: { ...core.view.get().polishVariants, [style]: text } });
      if (core.view.get().polishStyle === style) {
        core.patch({ polishedTranscript: text });
        void st.copyText(text);
      }
    },
    () => {
      remembered.fetched.delete(style);
      done();
    },
  );
}

export async function polishDraft(core: FlowCore, id: string): Promise<void> {
  const { deps } = core;
  const st = deps.state();
  const draft = st.drafts.notes.get().find((d) => d.id === id);
  if (!draft || draft.text.trim() === '') return;
  try {
    const reply = await withTimeLimit(
      deps.invoke('kelvo_polish', draftPolishRequest(draft.text, st.vocabulary.polishVocabulary())),
      LIMITS.polishMs,
      'ai_unavailable',
      deps.timers,
    );
    // The drafts of another account space are not this answer's.
    if (deps.state() !== st) {
      deps.log('draft polish: the account space changed, the answer is dropped');
      return;
    }
    // Edits made while the engine worked win over its answer.
    const now = st.drafts.notes.get().find((d) => d.id === id);
    if (typeof reply?.text === 'string' && reply.text.trim() !== '' && now?.text === draft.text) st.drafts.updateNote(id, { text: reply.text });
  } catch (error) {
    deps.log(`draft polish failed: ${String(error)}`);
    core.setStatus(`⚠️ ${engineErrorHeadline(errorCode(error))}, so the draft wasn't polished.`);
  }
}
