// The first-run welcome setup, a full-window dialog over the main window: the rail of steps and
// the current step with its navigation. It renders nothing while closed. Its logic lives in
// steps.ts, stepView.ts and welcomeController.ts.
import { useEffect, useState } from 'react';
import { accountFor } from '../account/accountModel';
import { SignInForm } from '../account/SignInForm';
import { CopyButton } from '../controls/CopyButton';
import { GLOBAL_TIMERS, type Timers } from '../flow/timeLimits';
import type { FlowView } from '../flow/types';
import { Orb } from '../orb/Orb';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { shownStep, stepDone, visibleSteps } from './steps';
import { stepView, TRY_EXAMPLE, type Paragraph } from './stepView';
import { createWelcomeController, type WelcomeController } from './welcomeController';
import './welcome.css';

const MARK_BARS = [13, 8, 19, 11];

export function WelcomeSetup({ app, timers = GLOBAL_TIMERS }: { app: MainApp; timers?: Timers }) {
  const open = useStore(app.welcomeOpen);
  return open ? <OpenSetup app={app} timers={timers} /> : null;
}

function OpenSetup({ app, timers }: { app: MainApp; timers: Timers }) {
  const [controller, setController] = useState<WelcomeController | null>(null);
  useEffect(() => {
    const made = createWelcomeController(app, timers);
    setController(made);
    return () => made.stop();
  }, [app, timers]);
  return controller ? <Setup app={app} controller={controller} /> : null;
}

function Setup({ app, controller }: { app: MainApp; controller: WelcomeController }) {
  const platform = useStore(platformStore);
  const account = useStore(accountFor(app).view);
  const state = useStore(app.shell, (s) => s.state);
  const permissions = useStore(state.core, (c) => c.permissions);
  const flowView = useStore(app.flow.view);
  const stored = useStore(controller.step);
  const steps = visibleSteps(platform);
  const current = shownStep(stored, steps);
  const facts = { ...controller.facts(account.signedIn), permissions };
  const view = stepView(current, { ...facts, email: account.email }, platform);
  const index = steps.indexOf(current);
  useEffect(() => controller.update(account.signedIn), [controller, account.signedIn, current, permissions]);

  return (
    <div className="welcome" role="dialog" aria-modal="true" aria-label="Set up Kelvo Flow">
      <nav className="welcome__rail" aria-label="Setup steps">
        <div className="welcome__logo">
          <span className="welcome__mark" aria-hidden="true">
            {MARK_BARS.map((h, i) => (
              <span key={i} style={{ height: h }} />
            ))}
          </span>
          <span>Kelvo Flow</span>
        </div>
        <ol className="welcome__steps">
          {steps.map((id, i) => {
            const done = stepDone(id, current, facts);
            return (
              <li key={id}>
                <button type="button" className="welcome__step" aria-current={id === current ? 'step' : undefined} onClick={() => controller.go(id)}>
                  <span className={`welcome__badge${done ? ' welcome__badge--done' : ''}`} aria-label={done ? 'Done' : undefined}>
                    {done ? '✓' : i + 1}
                  </span>
                  <span>{stepView(id, { ...facts, email: account.email }, platform).rail}</span>
                </button>
              </li>
            );
          })}
        </ol>
        <button type="button" className="welcome__later" onClick={() => app.finishWelcome()}>
          Set up later
        </button>
      </nav>
      <main className="welcome__main">
        <p className="welcome__count">
          Step {index + 1} of {steps.length}
        </p>
        <h2 className="welcome__title">
          {view.title.map((line) => (
            <span key={line}>{line}</span>
          ))}
        </h2>
        <p className="welcome__lead">
          <Segments paragraph={view.lead} />
        </p>
        {current === 'welcome' && <WaveBar />}
        {view.body.map((paragraph, i) => (
          <p key={i} className="welcome__body">
            <Segments paragraph={paragraph} />
          </p>
        ))}
        {view.steps.length > 0 && (
          <ol className="welcome__how">
            {view.steps.map((paragraph, i) => (
              <li key={i}>
                <Segments paragraph={paragraph} />
              </li>
            ))}
          </ol>
        )}
        {current === 'account' && !account.signedIn && <SignInForm app={app} heading={false} />}
        {current === 'try' && <TryCard app={app} wrote={facts.wroteSinceOpen} view={flowView} />}
        <div className="welcome__nav">
          {index > 0 && (
            <button type="button" className="welcome__button" onClick={controller.back}>
              ← Back
            </button>
          )}
          <span className="welcome__spacer" />
          {view.skip && (
            <button type="button" className="welcome__button welcome__button--quiet" onClick={controller.next}>
              {view.skip}
            </button>
          )}
          {view.primary && (
            <button type="button" className="welcome__button welcome__button--primary" onClick={() => controller.run(view.primary!.action)}>
              {view.primary.label}
            </button>
          )}
        </div>
      </main>
    </div>
  );
}

function Segments({ paragraph }: { paragraph: Paragraph }) {
  return (
    <>
      {paragraph.map((segment, i) => {
        if (typeof segment === 'string') return <span key={i}>{segment}</span>;
        if ('key' in segment) return <kbd key={i} className="welcome__key">{segment.key}</kbd>;
        if ('chip' in segment) return <span key={i} className="welcome__chip">{segment.chip}</span>;
        return <strong key={i}>{segment.bold}</strong>;
      })}
    </>
  );
}

function WaveBar() {
  return (
    <div className="welcome__wave" aria-hidden="true">
      {[0, 1, 2, 3, 4, 5, 6].map((i) => (
        <span key={i} style={{ animationDelay: `${i * 90}ms` }} />
      ))}
    </div>
  );
}

function TryCard({ app, wrote, view }: { app: MainApp; wrote: boolean; view: FlowView }) {
  const state = useStore(app.shell, (s) => s.state);
  let heading = 'Say something like';
  if (view.isRecording) heading = `Listening… ${view.recordingDuration}s`;
  else if (view.isProcessing) heading = 'Polishing…';
  else if (wrote) heading = 'Kelvo Flow wrote';
  return (
    <div className="welcome__try">
      <div className="welcome__try-head">
        <Orb size={48} mood={view.isRecording ? 'listening' : view.isProcessing ? 'thinking' : wrote ? 'happy' : 'idle'} />
        <p className="welcome__try-heading">{heading}</p>
        {view.isRecording ? (
          <button type="button" className="welcome__button welcome__button--primary" onClick={() => void app.stopDictation()}>
            ■ Finish
          </button>
        ) : (
          <button type="button" className="welcome__button" disabled={view.isProcessing} onClick={() => app.startStudioDictation()}>
            ● Try it here
          </button>
        )}
      </div>
      {!wrote && !view.isRecording && !view.isProcessing && <p className="welcome__example">{TRY_EXAMPLE}</p>}
      {wrote && (
        <>
          <p className="welcome__written">{view.polishedTranscript}</p>
          <p className="welcome__said">You said: {view.rawTranscript}</p>
          <CopyButton text={view.polishedTranscript} copy={state.copyText} />
          <p className="welcome__body">That's it. In any other app, the text goes where your cursor is. Your dictations are kept in History on Home.</p>
        </>
      )}
    </div>
  );
}
