// Help: common questions opening one at a time, the apps where pastes lately found no text
// box, the legal pages and a way to write to the team.
import { useState } from 'react';
import { runHelpAction } from '../dialogs/helpActions';
import { Orb } from '../orb/Orb';
import { helpQuestions, missedAppsNote, type Paragraph } from '../platform/helpWording';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { FEEDBACK_DEFAULT_KIND } from '../dialogs/feedbackDraft';
import './Help.css';

function Text({ paragraph }: { paragraph: Paragraph }) {
  return (
    <p>
      {paragraph.map((segment, i) => (typeof segment === 'string' ? segment : <strong key={i}>{segment.bold}</strong>))}
    </p>
  );
}

export function Help({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const platform = useStore(platformStore);
  useStore(state.missedApps.missed);
  const missed = state.missedApps.shown();
  const [open, setOpen] = useState<string | null>(null);
  const questions = helpQuestions(platform, { foldersLocation: state.folders.foldersLocation() });

  return (
    <section className="help" aria-label="Help">
      <header className="help__hero">
        <Orb size={72} mood="happy" />
        <div>
          <p className="help__pill">HELP</p>
          <h1 className="help__title">How can we help?</h1>
          <p className="help__lead">Quick answers to common questions. Need more? Write to us from here.</p>
        </div>
      </header>

      <h2 className="help__heading">Common questions</h2>
      <div className="help__questions">
        {questions.map((q) => {
          const isOpen = open === q.id;
          return (
            <div key={q.id} className={isOpen ? 'help__item help__item--open' : 'help__item'}>
              <button
                type="button"
                className="help__question"
                aria-expanded={isOpen}
                onClick={() => setOpen(isOpen ? null : q.id)}
              >
                <span>{q.question}</span>
                <span className="help__chevron" aria-hidden="true">
                  {isOpen ? '−' : '+'}
                </span>
              </button>
              {isOpen && (
                <div className="help__answer">
                  {q.answer.map((paragraph, i) => (
                    <Text key={i} paragraph={paragraph} />
                  ))}
                  {q.id === 'barMissing' && missed.length > 0 && (
                    <div className="help__missed">
                      <p>Lately it couldn't reach the text box in:</p>
                      <ul>
                        {missed.map((m) => (
                          <li key={m.name}>{m.name}</li>
                        ))}
                      </ul>
                      <p>{missedAppsNote(platform)}</p>
                      <button type="button" className="help__link" onClick={() => state.missedApps.clear()}>
                        Clear this list
                      </button>
                    </div>
                  )}
                  {q.action && (
                    <button type="button" className="help__action" onClick={() => void runHelpAction(state, q.action!.id)}>
                      {q.action.label}
                    </button>
                  )}
                </div>
              )}
            </div>
          );
        })}
      </div>

      <nav className="help__legal" aria-label="Legal">
        <button type="button" className="help__link" onClick={() => state.openLegal('privacy')}>
          Privacy policy
        </button>
        <button type="button" className="help__link" onClick={() => state.openLegal('terms')}>
          Terms of use
        </button>
      </nav>

      <footer className="help__footer">
        <p>Didn't find your answer? Every message is read by the Kelvo Flow team.</p>
        <button type="button" className="help__primary" onClick={() => state.openFeedback(FEEDBACK_DEFAULT_KIND)}>
          Write to us
        </button>
      </footer>
    </section>
  );
}
