// Sending the Write to us draft through `kelvo_feedback`, and the texts for how it went.
import { errorCode } from '../bridge/reply';
import type { ArgsOf, Invoke } from '../bridge/commands';
import type { Store } from '../state/store';
import { emptyDraft, type FeedbackDraft } from './feedbackDraft';

export function feedbackArgs(draft: FeedbackDraft, locale: string): ArgsOf<'kelvo_feedback'> {
  return {
    kind: draft.kind,
    message: draft.message.trim(),
    contact: draft.contact.trim(),
    macDetails: draft.macDetails,
    attachment: draft.attach && draft.attachment !== null ? draft.attachment : '',
    locale,
  };
}


const FAILURE_TEXTS: Record<string, string> = {
  no_internet: 'No internet connection. Check it and try again.',
  service_busy: 'Kelvo Flow is busy right now. Try again in a few minutes.',
  not_found: "Feedback isn't switched on yet. Try again later, or write to us from your own email.",
};

export function feedbackFailureText(error: string): string {
  return FAILURE_TEXTS[errorCode(error)] ?? "It didn't go through. Your message is still here, so try again in a moment.";
}

export function feedbackSentText(contact: string): string {
  return `It's on its way to the Kelvo Flow team.${contact ? ` We'll reply to ${contact}.` : ''}`;
}

export interface FeedbackSender {
  invoke: Invoke;
  log: (line: string) => void;
  locale: string;
}

// Sends once; a second press while sending, or a blank message, does nothing. Success starts a
// new draft that remembers whom we reply to; failure keeps everything for another try.
export async function sendFeedback(sender: FeedbackSender, store: Store<FeedbackDraft>): Promise<void> {
  const draft = store.get();
  if (!draft.message.trim() || draft.send.phase === 'sending') return;
  const args = feedbackArgs(draft, sender.locale);
  store.set((d) => ({ ...d, send: { phase: 'sending' } }));
  try {
    const reply = await sender.invoke('kelvo_feedback', args);
    const withAnswer = args.attachment ? ', with what the Kelvo Engine wrote' : '';
    sender.log(`feedback: sent (${args.kind}${withAnswer}, ${String(reply)})`);
    store.set({ ...emptyDraft(), send: { phase: 'sent', contact: args.contact } });
  } catch (caught) {
    const error = String(caught);
    sender.log(`feedback failed: ${error}`);
    store.set((d) => ({ ...d, send: { phase: 'failed', error } }));
  }
}
