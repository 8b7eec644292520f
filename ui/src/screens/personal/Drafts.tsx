// Drafts: a scratch pad. While a draft is open, dictation started here is added to it.
import { useEffect, useRef, useState } from 'react';
import { CopyButton } from '../../controls/CopyButton';
import { SearchToggle } from '../../controls/SearchToggle';
import type { Draft } from '../../data/records';
import { GLOBAL_TIMERS, type Timers } from '../../flow/timeLimits';
import { draftPreview, draftsView, draftTitle, emptyDraftsText, relativeTime, wordCountText } from '../../personal/drafts';
import type { MainApp } from '../../state/mainApp';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { Banner, InlineDelete, ScreenHead, SparkleIcon, TrashIcon } from './parts';
import './Drafts.css';

// Relative times ("Just now", "3 min ago") move on while the screen stays open.
const RETELL_MS = 30_000;

function useNow(now: () => number, timers: Timers): number {
  const [ms, setMs] = useState(now);
  useEffect(() => {
    const handle = timers.setInterval(() => setMs(now()), RETELL_MS);
    return () => timers.clearInterval(handle);
  }, [now, timers]);
  return ms;
}

export function Drafts({ app, timers = GLOBAL_TIMERS }: { app: MainApp; timers?: Timers }) {
  const state = useStore(app.shell, (s) => s.state);
  const notes = useStore(state.drafts.notes);
  const openId = useStore(state.drafts.openNoteId);
  const now = useNow(state.env.now, timers);
  const open = openId === null ? null : notes.find((d) => d.id === openId) ?? null;
  const openNew = () => state.drafts.openNoteId.set(state.drafts.createNote());
  return (
    <section className="personal drafts" aria-label="Drafts">
      <ScreenHead title="Drafts " badge="Beta" />
      {open ? (
        <OpenDraft app={app} state={state} draft={open} now={now} />
      ) : (
        <DraftList state={state} notes={notes} now={now} onNew={openNew} />
      )}
    </section>
  );
}

function DraftList({ state, notes, now, onNew }: { state: MainState; notes: Draft[]; now: number; onNew: () => void }) {
  const [searchOpen, setSearchOpen] = useState(false);
  const [query, setQuery] = useState('');
  const rows = draftsView(notes, query);
  return (
    <>
      <Banner heading="Write it here first">
        <p className="personal__banner-text">
          Draft a message, plan a to-do list or think out loud. While a draft is open, anything you dictate in Kelvo Flow is added to it.
        </p>
        <button type="button" className="personal__button personal__button--primary" onClick={onNew}>
          <span aria-hidden="true">✎</span> Start a draft
        </button>
      </Banner>
      <div className="personal__bar">
        <h3 className="drafts__heading">Recents</h3>
        <div className="personal__bar-tools">
          <SearchToggle open={searchOpen} query={query} placeholder="Search drafts" onOpenChange={setSearchOpen} onQueryChange={setQuery} />
          <button type="button" className="personal__button" onClick={onNew}>
            New draft
          </button>
        </div>
      </div>
      {rows.length === 0 ? (
        <p className="personal__empty">{emptyDraftsText(query.trim() !== '')}</p>
      ) : (
        <ul className="personal__list">
          {rows.map((draft) => (
            <li key={draft.id} className="personal__row drafts__row">
              <button type="button" className="drafts__open" onClick={() => state.drafts.openNoteId.set(draft.id)}>
                <span className="drafts__title">{draftTitle(draft)}</span>
                <span className="drafts__preview">{draftPreview(draft)}</span>
              </button>
              <span className="drafts__time">{relativeTime(draft.updatedAt, now, state.env.locale)}</span>
              <InlineDelete title="Delete draft" label={<TrashIcon />} onDelete={() => state.drafts.deleteNote(draft.id)} />
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

function OpenDraft({ app, state, draft, now }: { app: MainApp; state: MainState; draft: Draft; now: number }) {
  const view = useStore(app.flow.view);
  const [polishing, setPolishing] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const polish = async () => {
    setPolishing(true);
    try {
      await app.polishNote(draft.id);
    } finally {
      if (mounted.current) setPolishing(false);
    }
  };
  const listening = view.isRecording && view.recordingIntent === 'dictation';
  return (
    <div className="drafts__open-draft">
      <div className="drafts__top">
        <button type="button" className="personal__link" onClick={() => state.drafts.openNoteId.set(null)}>
          <span aria-hidden="true">←</span> All notes
        </button>
        <span className="drafts__saved">Saved · {relativeTime(draft.updatedAt, now, state.env.locale)}</span>
      </div>
      <input
        className="drafts__title-field"
        value={draft.title}
        placeholder="Untitled"
        aria-label="Title"
        onChange={(e) => state.drafts.updateNote(draft.id, { title: e.target.value })}
      />
      <div className="personal__toolbar drafts__toolbar">
        {view.isRecording ? (
          <button type="button" className="personal__button personal__button--primary" onClick={() => void app.stopDictation()}>
            <span aria-hidden="true">■</span> Finish
          </button>
        ) : (
          <button type="button" className="personal__button personal__button--primary" disabled={view.isProcessing} onClick={() => app.startStudioDictation()}>
            <span aria-hidden="true">●</span> Dictate into draft
          </button>
        )}
        <button
          type="button"
          className="personal__button"
          disabled={polishing || draft.text.trim() === '' || view.isRecording}
          onClick={() => void polish()}
        >
          {polishing ? (
            'Polishing…'
          ) : (
            <>
              <SparkleIcon /> Polish with Kelvo Engine
            </>
          )}
        </button>
        <CopyButton text={draft.text} copy={state.copyText} title="Copy draft" />
        <InlineDelete
          title="Delete draft"
          question="Delete this draft?"
          label={<TrashIcon />}
          onDelete={() => state.drafts.deleteNote(draft.id)}
        />
        <span className="drafts__status">{listening ? 'Listening… what you say is added here' : wordCountText(draft.text)}</span>
      </div>
      <textarea
        className="drafts__text"
        value={draft.text}
        placeholder="Start typing, or dictate into this draft…"
        aria-label="Draft"
        onChange={(e) => state.drafts.updateNote(draft.id, { text: e.target.value })}
      />
    </div>
  );
}
