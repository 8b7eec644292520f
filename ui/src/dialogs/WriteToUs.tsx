// Write to us: a message to the team with its kind, optionally spoken, with what the Kelvo
// Engine wrote and the device line when switched on. The draft outlives the dialog.
import { useLayoutEffect } from 'react';
import { CopyButton } from '../controls/CopyButton';
import { Dialog } from '../controls/Dialog';
import { APP_VERSION } from '../data/spaces';
import { voiceInputStatus } from '../flow/voiceInput';
import { Orb } from '../orb/Orb';
import { deviceDetailsFallback, deviceDetailsLabel, feedbackPrivacyLine } from '../platform/helpWording';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { SUPPORT_EMAIL } from './buildSettings';
import {
  attachmentPreview, canSend, CONTACT_MAX, FEEDBACK_KINDS, feedbackDraftFor, kindInfo, MESSAGE_MAX, openDraft, type FeedbackDraft,
} from './feedbackDraft';
import { feedbackFailureText, feedbackSentText, sendFeedback } from './feedbackSend';
import './dialogs.css';

function Switch({ on, label, onChange }: { on: boolean; label: string; onChange: (on: boolean) => void }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className="dlg-switch" onClick={() => onChange(!on)}>
      <span className="dlg-switch__knob" />
    </button>
  );
}

export function WriteToUs({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const accountEmail = useStore(app.shell, (s) => s.space.spaceEmail);
  const request = useStore(state.feedback);
  const store = feedbackDraftFor(state);
  const draft = useStore(store);
  const platform = useStore(platformStore);
  const macDetails = useStore(state.core, (c) => c.macDetails);
  const voice = useStore(app.flow.view, (v) => v.voiceInput);

  useLayoutEffect(() => {
    if (request) store.set((d) => openDraft(d, request, accountEmail));
  }, [request, store, accountEmail]);

  if (!request) return null;
  const update = (patch: Partial<FeedbackDraft>) => store.set((d) => ({ ...d, ...patch }));
  const close = () => {
    if (voice.listening) app.voiceInput.cancel();
    state.closeFeedback();
  };
  const send = () =>
    void sendFeedback({ invoke: state.env.invoke, log: state.env.log, locale: state.env.locale ?? navigator.language }, store);
  const kind = kindInfo(draft.kind);
  const failed = draft.send.phase === 'failed';
  const sending = draft.send.phase === 'sending';

  if (draft.send.phase === 'sent') {
    const contact = draft.send.contact;
    return (
      <Dialog title="Write to us" size="small" onClose={close} className="write-to-us">
        <div className="write-to-us__done">
          <Orb size={64} mood="celebrate" />
          <h2 className="dlg-title">Thank you!</h2>
          <p>{feedbackSentText(contact)}</p>
          <button type="button" className="dlg-primary" onClick={close}>
            Done
          </button>
        </div>
      </Dialog>
    );
  }

  return (
    <Dialog title="Write to us" size="small" onClose={close} className="write-to-us">
      <div className="write-to-us__head">
        <Orb size={48} mood={failed ? 'oops' : kind.mood} />
        <div>
          <h2 className="dlg-title">Talk to us</h2>
          <p className="dlg-muted">Every message is read by the Kelvo Flow team.</p>
        </div>
        <button type="button" className="icon-button write-to-us__close" aria-label="Close" title="Close" onClick={close}>
          ✕
        </button>
      </div>

      <p className="write-to-us__label">What's it about?</p>
      <div className="write-to-us__kinds" role="radiogroup" aria-label="What's it about?">
        {FEEDBACK_KINDS.map((k) => (
          <button
            key={k.kind}
            type="button"
            role="radio"
            aria-checked={draft.kind === k.kind}
            className={draft.kind === k.kind ? 'write-to-us__kind write-to-us__kind--on' : 'write-to-us__kind'}
            onClick={() => update({ kind: k.kind })}
          >
            <strong>{k.label}</strong>
            <span>{k.line}</span>
          </button>
        ))}
      </div>

      <label className="write-to-us__label" htmlFor="write-to-us-message">
        Your message
      </label>
      <div className="write-to-us__message">
        <textarea
          id="write-to-us-message"
          value={draft.message}
          placeholder={kind.hint}
          maxLength={MESSAGE_MAX}
          rows={5}
          disabled={sending}
          onChange={(event) => update({ message: event.target.value.slice(0, MESSAGE_MAX) })}
        />
        <button
          type="button"
          className={voice.listening ? 'write-to-us__mic write-to-us__mic--on' : 'write-to-us__mic'}
          disabled={voice.transcribing || sending}
          onClick={() =>
            app.voiceInput.toggle(draft.message, (text) => store.set((d) => ({ ...d, message: text.slice(0, MESSAGE_MAX) })))
          }
        >
          {voice.listening ? 'Stop' : 'Speak your message'}
        </button>
      </div>
      <div className="write-to-us__under">
        <span role="status">{voiceInputStatus(voice)}</span>
        <span>
          {draft.message.length} / {MESSAGE_MAX}
        </span>
      </div>

      {draft.attachment !== null && (
        <div className="write-to-us__option">
          <div>
            <p>Attach what the Kelvo Engine wrote</p>
            <p className="dlg-muted">{attachmentPreview(draft.attachment)}</p>
          </div>
          <Switch on={draft.attach} label="Attach what the Kelvo Engine wrote" onChange={(attach) => update({ attach })} />
        </div>
      )}
      <div className="write-to-us__option">
        <div>
          <p>{deviceDetailsLabel(platform)}</p>
          <p className="dlg-muted">{macDetails || deviceDetailsFallback(platform, APP_VERSION)}</p>
        </div>
        <Switch on={draft.macDetails} label={deviceDetailsLabel(platform)} onChange={(on) => update({ macDetails: on })} />
      </div>
      <input
        className="write-to-us__contact"
        type="email"
        value={draft.contact}
        maxLength={CONTACT_MAX}
        placeholder="Your email, if you'd like a reply"
        aria-label="Your email, if you'd like a reply"
        disabled={sending}
        onChange={(event) => update({ contact: event.target.value.slice(0, CONTACT_MAX), contactEdited: true })}
      />

      {draft.send.phase === 'failed' && (
        <div className="write-to-us__failed" role="alert">
          <p>{feedbackFailureText(draft.send.error)}</p>
          <p>Or write to us from your own email:</p>
          <p className="write-to-us__address">
            <span>{SUPPORT_EMAIL}</span>
            <CopyButton text={SUPPORT_EMAIL} copy={(text) => state.copyText(text)} />
          </p>
        </div>
      )}

      <div className="dlg-actions">
        <button type="button" className="dlg-primary" disabled={!canSend(draft)} onClick={send}>
          {sending ? 'Sending…' : 'Send feedback'}
        </button>
      </div>
      <p className="dlg-muted write-to-us__privacy">{feedbackPrivacyLine(platform)}</p>
    </Dialog>
  );
}
