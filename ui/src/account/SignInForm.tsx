// The sign-in form of the Account section and of the welcome setup's account step: an e-mail
// code in two steps, or Google in the browser.
import { useEffect, useRef, useState } from 'react';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { accountFor } from './accountModel';
import { canSendCode, canVerify, cleanCode } from './signInForm';
import './account.css';

type Phase = 'email' | 'code' | 'google';

export function SignInForm({ app, heading = true }: { app: MainApp; heading?: boolean }) {
  const account = accountFor(app);
  const state = useStore(app.shell, (s) => s.state);
  const storedEmail = useStore(state.profile, (p) => p.email);
  const [phase, setPhase] = useState<Phase>('email');
  const [email, setEmail] = useState(storedEmail);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Answers that come after the form is gone change nothing.
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  const run = async (work: () => Promise<string | null>, after?: () => void) => {
    setBusy(true);
    setError(null);
    const failure = await work();
    if (!alive.current) return;
    setBusy(false);
    setError(failure);
    if (failure === null) after?.();
  };
  const send = () => run(() => account.sendCode(email), () => setPhase('code'));
  const verify = () => run(() => account.verifyCode(email, code));
  const google = () => {
    setPhase('google');
    void run(() => account.googleSignIn(), undefined).then(() => {
      if (alive.current) setPhase('email');
    });
  };

  return (
    <div className="sign-in">
      {heading && <h3 className="sign-in__heading">Sign in to Kelvo Flow</h3>}
      {phase === 'email' && (
        <form
          className="sign-in__step"
          onSubmit={(event) => {
            event.preventDefault();
            if (canSendCode(email, busy)) void send();
          }}
        >
          <p>Use the same account as on your phone. Kelvo Flow emails you a 6-digit code, so there's no password.</p>
          <input
            className="account-field"
            type="email"
            aria-label="Email"
            placeholder="you@example.com"
            autoComplete="email"
            value={email}
            maxLength={320}
            onChange={(event) => setEmail(event.target.value)}
          />
          <button type="submit" className="account-button account-button--primary" disabled={!canSendCode(email, busy)}>
            {busy ? 'Sending…' : 'Email me a code'}
          </button>
          <p className="sign-in__or">or</p>
          <button type="button" className="account-button" disabled={busy} onClick={google}>
            Continue with Google
          </button>
        </form>
      )}
      {phase === 'code' && (
        <form
          className="sign-in__step"
          onSubmit={(event) => {
            event.preventDefault();
            if (canVerify(code, busy)) void verify();
          }}
        >
          <p>
            We emailed a 6-digit code to <strong>{email.trim()}</strong>. It works for 10 minutes.
          </p>
          <input
            className="account-field account-field--code"
            aria-label="Code"
            inputMode="numeric"
            autoComplete="one-time-code"
            placeholder="123456"
            value={code}
            onChange={(event) => setCode(cleanCode(event.target.value))}
          />
          <button type="submit" className="account-button account-button--primary" disabled={!canVerify(code, busy)}>
            {busy ? 'Signing in…' : 'Sign in'}
          </button>
          <div className="sign-in__links">
            <button type="button" className="account-link" disabled={busy} onClick={() => void run(() => account.sendCode(email))}>
              Send a new code
            </button>
            <button
              type="button"
              className="account-link"
              disabled={busy}
              onClick={() => {
                setCode('');
                setError(null);
                setPhase('email');
              }}
            >
              Use another email
            </button>
          </div>
        </form>
      )}
      {phase === 'google' && (
        <div className="sign-in__step">
          <p>Finish signing in with Google in your browser.</p>
          <button type="button" className="account-button" onClick={() => account.googleCancel()}>
            Cancel
          </button>
        </div>
      )}
      {error && (
        <p className="account-error" role="alert">
          ⚠️ {error}
        </p>
      )}
    </div>
  );
}
