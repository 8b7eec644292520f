import { describe, expect, it } from 'vitest';
import { createStore } from '../state/store';
import { FakeBridge } from '../testing/fakes';
import { attachmentPreview, canSend, emptyDraft, feedbackDraftFor, openDraft, type FeedbackDraft } from './feedbackDraft';
import { feedbackFailureText, feedbackSentText, sendFeedback } from './feedbackSend';

function sending(draft: Partial<FeedbackDraft>, answer: (args: Record<string, unknown>) => unknown) {
  const bridge = new FakeBridge().answer('kelvo_feedback', answer);
  const log: string[] = [];
  const store = createStore<FeedbackDraft>({ ...emptyDraft(), ...draft });
  const send = () => sendFeedback({ invoke: bridge.invoke, log: (l) => log.push(l), locale: 'en-GB' }, store);
  return { bridge, log, store, send };
}

describe('the feedback request', () => {
  it.each([
    [
      'trimmed message and contact, details on, no attachment',
      { kind: 'idea', message: '  More styles \n', contact: ' me@example.org ', macDetails: true },
      { kind: 'idea', message: 'More styles', contact: 'me@example.org', macDetails: true, attachment: '', locale: 'en-GB' },
      'feedback: sent (idea, email)',
    ],
    [
      'an attachment switched on goes as it is',
      { kind: 'ai', message: 'Wrong', attachment: 'said\n\n→ wrote', attach: true, macDetails: false },
      { kind: 'ai', message: 'Wrong', contact: '', macDetails: false, attachment: 'said\n\n→ wrote', locale: 'en-GB' },
      'feedback: sent (ai, with what the Kelvo Engine wrote, email)',
    ],
    [
      'an attachment switched off is sent empty',
      { kind: 'ai', message: 'Wrong', attachment: 'said → wrote', attach: false },
      { kind: 'ai', message: 'Wrong', contact: '', macDetails: true, attachment: '', locale: 'en-GB' },
      'feedback: sent (ai, email)',
    ],
  ] as const)('%s', async (_name, draft, args, line) => {
    const t = sending(draft as Partial<FeedbackDraft>, () => 'email');
    await t.send();
    expect(t.bridge.callsOf('kelvo_feedback')).toEqual([args]);
    expect(t.log).toEqual([line]);
  });

  it('success starts a new draft and says whom we reply to', async () => {
    const t = sending({ kind: 'love', message: 'Great', contact: 'me@example.org', contactEdited: true, macDetails: false }, () => 'slack');
    await t.send();
    expect(t.log).toEqual(['feedback: sent (love, slack)']);
    expect(t.store.get()).toEqual({ ...emptyDraft(), send: { phase: 'sent', contact: 'me@example.org' } });
    expect(feedbackSentText('me@example.org')).toBe("It's on its way to the Kelvo Flow team. We'll reply to me@example.org.");
    expect(feedbackSentText('')).toBe("It's on its way to the Kelvo Flow team.");
  });

  it('a blank message is not sent, nor a second press while sending', async () => {
    const blank = sending({ message: ' \n ' }, () => 'email');
    expect(canSend(blank.store.get())).toBe(false);
    await blank.send();
    expect(blank.bridge.calls).toEqual([]);

    let release: (v: string) => void = () => undefined;
    const held = sending({ message: 'Hi' }, () => new Promise<string>((r) => (release = r)));
    const first = held.send();
    expect(held.store.get().send).toEqual({ phase: 'sending' });
    expect(canSend(held.store.get())).toBe(false);
    await held.send();
    release('email');
    await first;
    expect(held.bridge.callsOf('kelvo_feedback')).toHaveLength(1);
  });

  it.each([
    ['no_internet: error sending request', 'No internet connection. Check it and try again.'],
    [' service_busy : 429', 'Kelvo Flow is busy right now. Try again in a few minutes.'],
    ['not_found: HTTP 404 Not Found', "Feedback isn't switched on yet. Try again later, or write to us from your own email."],
    ['server_error: HTTP 500', "It didn't go through. Your message is still here, so try again in a moment."],
    ['sign_in: expired', "It didn't go through. Your message is still here, so try again in a moment."],
    ['no_internet_at_all', "It didn't go through. Your message is still here, so try again in a moment."],
  ])('failure %j keeps the message and reads its own text', async (error, text) => {
    const t = sending({ kind: 'problem', message: 'It broke' }, () => {
      throw error;
    });
    await t.send();
    expect(t.log).toEqual([`feedback failed: ${error}`]);
    expect(t.store.get()).toMatchObject({ kind: 'problem', message: 'It broke', send: { phase: 'failed', error } });
    expect(feedbackFailureText(error)).toBe(text);
  });
});

describe('the draft', () => {
  it('survives closing and reopening until it is sent', async () => {
    const owner = {};
    const store = feedbackDraftFor(owner);
    store.set(openDraft(store.get(), { kind: 'problem', attachment: null }, ''));
    store.set((d) => ({ ...d, message: 'Half a thought', macDetails: false }));
    // Closed, then opened again from Help.
    store.set(openDraft(store.get(), { kind: 'idea', attachment: null }, ''));
    expect(feedbackDraftFor(owner).get()).toMatchObject({ kind: 'problem', message: 'Half a thought', macDetails: false });
    expect(feedbackDraftFor({}).get()).toEqual(emptyDraft());

    const bridge = new FakeBridge().answer('kelvo_feedback', () => 'email');
    await sendFeedback({ invoke: bridge.invoke, log: () => undefined, locale: 'en' }, store);
    store.set(openDraft(store.get(), { kind: 'idea', attachment: null }, ''));
    expect(store.get()).toEqual({ ...emptyDraft(), kind: 'idea' });
  });

  it('"Report this answer" sets kind and attachment over a draft, switched on', () => {
    const draft = { ...emptyDraft(), kind: 'love' as const, message: 'kept', attach: false };
    expect(openDraft(draft, { kind: 'ai', attachment: 'a\n\n→ b' }, '')).toMatchObject({
      kind: 'ai', message: 'kept', attachment: 'a\n\n→ b', attach: true,
    });
  });

  it('a blank draft takes the kind it is opened with; an unknown kind reads as Idea', () => {
    expect(openDraft(emptyDraft(), { kind: 'problem', attachment: null }, '').kind).toBe('problem');
    expect(openDraft(emptyDraft(), { kind: 'rant', attachment: null }, '').kind).toBe('idea');
  });

  it("the account's address fills the contact until the user types one", () => {
    expect(openDraft(emptyDraft(), { kind: 'idea', attachment: null }, 'me@example.org').contact).toBe('me@example.org');
    const typed = { ...emptyDraft(), contact: '', contactEdited: true };
    expect(openDraft(typed, { kind: 'idea', attachment: null }, 'me@example.org').contact).toBe('');
  });

  it('the preview collapses white space and keeps 120 characters', () => {
    expect(attachmentPreview('  one\n\n→  two\tthree ')).toBe('one → two three');
    expect(attachmentPreview(`${'x'.repeat(119)}  yz`)).toBe(`${'x'.repeat(119)} `);
  });
});
