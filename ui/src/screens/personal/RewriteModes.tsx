// Rewrite Modes: built-in and user-made rewrites, and the one applied to every dictation.
import { useState } from 'react';
import { Dialog } from '../../controls/Dialog';
import { STYLES, type Style } from '../../data/records';
import { MATCH_STYLE } from '../../data/styles';
import { Orb } from '../../orb/Orb';
import { autoCardText, autoSelectValue, canSaveMode, EMPTY_MODE_FORM, modeButton, type ModeForm } from '../../personal/rewriteModes';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { ScreenHead } from './parts';
import './RewriteModes.css';

const STYLE_NAMES: Record<Style, string> = { professional: 'Professional', casual: 'Casual', concise: 'Concise' };

export function RewriteModes({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const styles = state.styles;
  const engineOn = useStore(styles.aiPolishEnabled);
  const autoId = useStore(styles.autoTransformId);
  // The list of modes is read through transforms(): this re-renders when the user's modes change.
  useStore(styles.userTransforms);
  const modes = styles.transforms();
  const [creating, setCreating] = useState(false);
  // Kept while the dialog is closed without saving; saving starts the next one afresh.
  const [form, setForm] = useState<ModeForm>(EMPTY_MODE_FORM);

  return (
    <section className="personal rewrite-modes" aria-label="Rewrite Modes">
      <ScreenHead title="Rewrite Modes " badge="Beta">
        <label className="rewrite-modes__engine">
          <span>Kelvo Engine</span>
          <input type="checkbox" role="switch" checked={engineOn} onChange={(e) => styles.aiPolishEnabled.set(e.target.checked)} />
        </label>
      </ScreenHead>
      <section className="personal__banner rewrite-modes__banner">
        <Orb size={48} mood="idea" />
        <div>
          <h3 className="personal__banner-title">Rewrite modes work anywhere you type</h3>
          <p className="personal__banner-text">
            Every dictation is rewritten before it's pasted. Match the style of each app, turn your speech into a well-built AI prompt, or write your own
            instructions.
          </p>
          <button type="button" className="personal__button personal__button--primary" onClick={() => setCreating(true)}>
            Create your own
          </button>
        </div>
      </section>
      <section className="rewrite-modes__auto">
        <div>
          <h3 className="rewrite-modes__heading">Auto apply after dictation</h3>
          <p className="personal__banner-text">{autoCardText(engineOn)}</p>
        </div>
        <select
          className="personal__select"
          aria-label="Auto apply after dictation"
          value={autoSelectValue(autoId, modes)}
          disabled={!engineOn}
          onChange={(e) => styles.autoTransformId.set(e.target.value)}
        >
          <option value={MATCH_STYLE}>Match each app's style</option>
          {modes.map((m) => (
            <option key={m.id} value={m.id}>
              {m.name}
            </option>
          ))}
        </select>
      </section>
      <div className="personal__bar">
        <h3 className="rewrite-modes__heading">Your modes</h3>
        <button type="button" className="personal__button" onClick={() => setCreating(true)}>
          Create new
        </button>
      </div>
      <div className="rewrite-modes__grid">
        {modes.map((mode) => {
          const action = modeButton(mode, autoId, engineOn);
          const applied = action.choose === MATCH_STYLE;
          return (
            <article key={mode.id} className={applied ? 'rewrite-modes__card rewrite-modes__card--applied' : 'rewrite-modes__card'}>
              <div className="rewrite-modes__card-head">
                <span className="personal__badge rewrite-modes__kind">{mode.builtIn ? 'Built-in' : 'Yours'}</span>
                {!mode.builtIn && (
                  <button type="button" className="personal__link personal__link--danger" onClick={() => styles.removeTransform(mode.id)}>
                    Delete
                  </button>
                )}
              </div>
              <h3 className="rewrite-modes__name">{mode.name}</h3>
              <p className="rewrite-modes__description">{mode.description}</p>
              <button
                type="button"
                className={applied ? 'personal__button personal__button--primary' : 'personal__button'}
                aria-pressed={applied}
                disabled={action.disabled}
                onClick={() => styles.autoTransformId.set(action.choose)}
              >
                {action.label}
              </button>
            </article>
          );
        })}
        <button type="button" className="rewrite-modes__card rewrite-modes__create" onClick={() => setCreating(true)}>
          <span className="rewrite-modes__name">Create your own</span>
          <span className="rewrite-modes__description">Write your own instructions</span>
        </button>
      </div>
      {creating && (
        <NewModeDialog
          form={form}
          onChange={setForm}
          onClose={() => setCreating(false)}
          onSave={() => {
            styles.addTransform(form.name, form.instructions, form.baseStyle);
            setForm(EMPTY_MODE_FORM);
            setCreating(false);
          }}
        />
      )}
    </section>
  );
}

function NewModeDialog({
  form,
  onChange,
  onClose,
  onSave,
}: {
  form: ModeForm;
  onChange: (form: ModeForm) => void;
  onClose: () => void;
  onSave: () => void;
}) {
  const ready = canSaveMode(form);
  return (
    <Dialog title="New mode" size="small" onClose={onClose}>
      <form
        className="personal__form"
        onSubmit={(event) => {
          event.preventDefault();
          if (ready) onSave();
        }}
      >
        <h2 className="personal__dialog-title">New mode</h2>
        <label className="personal__field">
          <span className="personal__label">Name</span>
          <input autoFocus value={form.name} placeholder="e.g. LinkedIn post" onChange={(e) => onChange({ ...form, name: e.target.value })} />
        </label>
        <label className="personal__field">
          <span className="personal__label">Instructions</span>
          <textarea
            rows={4}
            value={form.instructions}
            placeholder="e.g. Turn it into an upbeat LinkedIn post with a hook in the first line and 3 short paragraphs."
            onChange={(e) => onChange({ ...form, instructions: e.target.value })}
          />
        </label>
        <label className="personal__field">
          <span className="personal__label">Start from</span>
          <select value={form.baseStyle} onChange={(e) => onChange({ ...form, baseStyle: e.target.value as Style })}>
            {STYLES.map((s) => (
              <option key={s} value={s}>
                {STYLE_NAMES[s]}
              </option>
            ))}
          </select>
        </label>
        <div className="personal__dialog-actions">
          <button type="button" className="personal__button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="personal__button personal__button--primary" disabled={!ready}>
            Save mode
          </button>
        </div>
      </form>
    </Dialog>
  );
}
