// The Write to us draft: what the user chose and typed, kept while the dialog is closed and
// until the message is sent, with the state of its sending.
import type { OrbMood } from '../orb/orbMath';
import type { FeedbackRequest } from '../state/mainState';
import { createStore, type Store } from '../state/store';

export type FeedbackKind = 'idea' | 'problem' | 'ai' | 'love';

export interface FeedbackKindInfo {
  kind: FeedbackKind;
  label: string;
  line: string;
  hint: string;
  mood: OrbMood;
}

export const FEEDBACK_KINDS: readonly FeedbackKindInfo[] = [
  { kind: 'idea', label: 'Idea', line: 'Something to add or improve', hint: 'What would make Kelvo Flow better for you?', mood: 'idea' },
  { kind: 'problem', label: 'Problem', line: "Something didn't work", hint: 'What happened, in which app, and what did you expect?', mood: 'oops' },
  { kind: 'ai', label: 'AI answer', line: 'Wrong, odd or offensive text', hint: 'What was wrong with what the Kelvo Engine wrote?', mood: 'thinking' },
  { kind: 'love', label: 'Love it', line: 'Tell us what works for you', hint: 'What do you love about Kelvo Flow?', mood: 'celebrate' },
];

export const FEEDBACK_DEFAULT_KIND: FeedbackKind = 'idea';
export const MESSAGE_MAX = 4000;
export const CONTACT_MAX = 200;
export const ATTACHMENT_PREVIEW_CHARS = 120;

export function kindInfo(kind: string): FeedbackKindInfo {
  return FEEDBACK_KINDS.find((k) => k.kind === kind) ?? FEEDBACK_KINDS[0];
}

export type SendPhase =
  | { phase: 'editing' }
  | { phase: 'sending' }
  | { phase: 'sent'; contact: string }
  | { phase: 'failed'; error: string };

export interface FeedbackDraft {
  kind: FeedbackKind;
  message: string;
  contact: string;
  // False until the user types an address: until then the account's address fills it.
  contactEdited: boolean;
  // What the Kelvo Engine wrote, when the dialog was opened from "Report this answer".
  attachment: string | null;
  attach: boolean;
  macDetails: boolean;
  send: SendPhase;
}

export function emptyDraft(): FeedbackDraft {
  return {
    kind: FEEDBACK_DEFAULT_KIND,
    message: '',
    contact: '',
    contactEdited: false,
    attachment: null,
    attach: false,
    macDetails: true,
    send: { phase: 'editing' },
  };
}

// The dialog opens: a request with an attachment sets kind and attachment (switched on); a
// plain request sets the kind only while nothing is written yet, so reopening keeps the draft.
// A finished sending leaves the thank-you behind.
export function openDraft(draft: FeedbackDraft, request: FeedbackRequest, accountEmail: string): FeedbackDraft {
  const next: FeedbackDraft = { ...draft };
  const kind = kindInfo(request.kind).kind;
  if (request.attachment !== null) {
    next.kind = kind;
    next.attachment = request.attachment;
    next.attach = true;
  } else if (!draft.message.trim()) {
    next.kind = kind;
  }
  if (!next.contactEdited) next.contact = accountEmail.slice(0, CONTACT_MAX);
  if (next.send.phase === 'sent') next.send = { phase: 'editing' };
  return next;
}

export function attachmentPreview(attachment: string): string {
  return attachment.replace(/\s+/g, ' ').trim().slice(0, ATTACHMENT_PREVIEW_CHARS);
}

export const canSend = (draft: FeedbackDraft) => draft.message.trim() !== '' && draft.send.phase !== 'sending';

// One draft per main application: a rebuild for another account starts a blank one.
const drafts = new WeakMap<object, Store<FeedbackDraft>>();

export function feedbackDraftFor(owner: object): Store<FeedbackDraft> {
  let store = drafts.get(owner);
  if (!store) {
    store = createStore(emptyDraft());
    drafts.set(owner, store);
  }
  return store;
}
