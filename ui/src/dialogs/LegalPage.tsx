// A legal page in place of the current screen: fetched from the web site through the core,
// rebuilt with only its safe parts, with its links doing what the app allows.
import { useEffect, useRef, useState } from 'react';
import type { MainState, LegalPage as LegalPageId } from '../state/mainState';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { Orb } from '../orb/Orb';
import { legalElementId, rebuildLegalPage, type LegalLink } from './legalRebuild';
import { FEEDBACK_DEFAULT_KIND } from './feedbackDraft';
import './dialogs.css';

export const LEGAL_TITLES: Record<LegalPageId, string> = { privacy: 'Privacy policy', terms: 'Terms of use' };

// Each answer names its page, so a page switched to never shows the last one's text.
type Loading = { phase: 'loading' } | { phase: 'failed'; page: LegalPageId } | { phase: 'ready'; page: LegalPageId; html: string };

function scrollToAnchor(anchor: string): void {
  if (!anchor) return;
  document.getElementById(legalElementId(anchor))?.scrollIntoView({ block: 'start' });
}

export function followLegalLink(state: MainState, link: LegalLink, showing: LegalPageId, later: (anchor: string) => void): void {
  switch (link.kind) {
    case 'feedback':
      state.openFeedback(FEEDBACK_DEFAULT_KIND);
      return;
    case 'anchor':
      scrollToAnchor(link.id);
      return;
    case 'legal':
      if (link.page === showing) {
        scrollToAnchor(link.anchor);
      } else {
        later(link.anchor);
        state.openLegal(link.page);
      }
      return;
    case 'browser':
      void state.openLink(link.url);
      return;
    case 'none':
      return;
  }
}

export function LegalPage({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const page = useStore(state.legalPage);
  const [loading, setLoading] = useState<Loading>({ phase: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const body = useRef<HTMLDivElement>(null);
  const pendingAnchor = useRef('');

  useEffect(() => {
    if (page === null) return undefined;
    let current = true;
    setLoading({ phase: 'loading' });
    state.env.invoke('legal_page', { page }).then(
      (html) => {
        if (current) setLoading(typeof html === 'string' ? { phase: 'ready', page, html } : { phase: 'failed', page });
      },
      (error: unknown) => {
        state.env.log(`legal page ${page} failed: ${String(error)}`);
        if (current) setLoading({ phase: 'failed', page });
      },
    );
    // An answer for a page no longer shown is dropped.
    return () => {
      current = false;
    };
  }, [state, page, attempt]);

  useEffect(() => {
    const host = body.current;
    if (!host || loading.phase !== 'ready' || loading.page !== page) return;
    const showing = page;
    host.replaceChildren(
      rebuildLegalPage(loading.html, {
        into: document,
        onLink: (link) => followLegalLink(state, link, showing, (anchor) => (pendingAnchor.current = anchor)),
      }),
    );
    const anchor = pendingAnchor.current;
    pendingAnchor.current = '';
    if (anchor) scrollToAnchor(anchor);
    else host.scrollIntoView?.({ block: 'start' });
  }, [loading, page, state]);

  if (page === null) return null;
  const phase = loading.phase !== 'loading' && loading.page === page ? loading.phase : 'loading';
  return (
    <section className="legal" aria-label={LEGAL_TITLES[page]}>
      <div className="legal__bar">
        <button type="button" className="legal__back" onClick={() => state.closeLegal()}>
          Back
        </button>
        <h1 className="legal__title">{LEGAL_TITLES[page]}</h1>
      </div>
      {phase === 'loading' && <div className="legal__progress" role="progressbar" aria-label="Loading" />}
      {phase === 'failed' && (
        <div className="legal__failed">
          <Orb size={64} mood="oops" />
          <p>This page didn't load. Check your connection and try again.</p>
          <button type="button" className="dlg-primary" onClick={() => setAttempt((n) => n + 1)}>
            Try again
          </button>
        </div>
      )}
      <div ref={body} className="legal__body" hidden={phase !== 'ready'} />
    </section>
  );
}
