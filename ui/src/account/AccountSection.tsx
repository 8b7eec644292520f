// Settings → Account: who is signed in (or the sign-in form), the e-mail preference, the name
// and the account's deletion. Syncing lives in its own section.
import { useEffect, useState } from 'react';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { accountFor, tipsOf, type Account } from './accountModel';
import { machineWord } from './machineWord';
import { namesChanged } from './signInForm';
import { SignInForm } from './SignInForm';
import { SyncSection } from '../sync/SyncSection';
import './account.css';

export function AccountSection({ app }: { app: MainApp }) {
  const account = accountFor(app);
  const view = useStore(account.view);
  const state = useStore(app.shell, (s) => s.state);
  const me = useStore(state.accountMe);
  useEffect(() => {
    void account.refresh();
  }, [account]);
  const tips = view.signedIn ? tipsOf(me) : null;
  return (
    <div className="account">
      {view.deleted && <p className="account-notice">✓ Your Kelvo Flow account has been deleted.</p>}
      {view.signedIn ? <Profile app={app} account={account} /> : <SignInForm app={app} />}
      {tips !== null && <EmailPreferences account={account} tips={tips} />}
      <YourName app={app} account={account} />
      {view.signedIn && <SyncSection app={app} />}
      {view.signedIn && <DeleteAccount account={account} />}
    </div>
  );
}

function Profile({ app, account }: { app: MainApp; account: Account }) {
  const view = useStore(account.view);
  const profile = useStore(useStore(app.shell, (s) => s.state).profile);
  const first = view.firstName || profile.firstName;
  const last = view.firstName ? view.lastName : profile.lastName;
  const fullName = `${first} ${last}`.trim();
  const initial = (first || view.email).slice(0, 1).toUpperCase();
  const [leaving, setLeaving] = useState(false);
  return (
    <div className="account-row account-profile">
      <span className="account-profile__initial" aria-hidden="true">
        {initial || '👤'}
      </span>
      <div className="account-row__text">
        <strong>{fullName || view.email}</strong>
        <span className="account-muted">{fullName ? view.email : 'Signed in to Kelvo Flow'}</span>
        {view.checking && <span className="account-muted">Checking…</span>}
      </div>
      <button
        type="button"
        className="account-button"
        disabled={leaving}
        onClick={() => {
          setLeaving(true);
          void account.signOut();
        }}
      >
        ⎋ Sign out
      </button>
    </div>
  );
}

function EmailPreferences({ account, tips }: { account: Account; tips: boolean }) {
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="account-block">
      <h3>Email preferences</h3>
      <div className="account-row">
        <div className="account-row__text">
          <strong>Tips and offers</strong>
          <span className="account-muted">Now and then, ideas for getting more out of Kelvo Flow.</span>
        </div>
        <input
          type="checkbox"
          role="switch"
          className="account-switch"
          aria-label="Tips and offers"
          checked={tips}
          onChange={(event) => {
            setError(null);
            void account.setTips(event.target.checked).then(setError);
          }}
        />
      </div>
      <p className="account-muted">Emails about signing in always come, whatever you choose here.</p>
      {error && <p className="account-error">⚠️ {error}</p>}
    </div>
  );
}

function YourName({ app, account }: { app: MainApp; account: Account }) {
  const view = useStore(account.view);
  const state = useStore(app.shell, (s) => s.state);
  const profile = useStore(state.profile);
  const facts = useStore(platformStore);
  const [typed, setTyped] = useState({ firstName: profile.firstName, lastName: profile.lastName });
  const [saved, setSaved] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const changed = namesChanged(typed, profile);
  const save = async () => {
    setBusy(true);
    setError(null);
    const failure = await account.saveName(typed.firstName, typed.lastName);
    setBusy(false);
    setError(failure);
    setSaved(true);
  };
  const edit = (patch: Partial<typeof typed>) => {
    setSaved(false);
    setTyped((t) => ({ ...t, ...patch }));
  };
  return (
    <div className="account-block">
      <h3>Your name</h3>
      <div className="account-names">
        <input className="account-field" aria-label="First name" placeholder="First name" maxLength={100} value={typed.firstName} onChange={(e) => edit({ firstName: e.target.value })} />
        <input className="account-field" aria-label="Last name" placeholder="Last name" maxLength={100} value={typed.lastName} onChange={(e) => edit({ lastName: e.target.value })} />
      </div>
      <p className="account-muted">
        {view.signedIn ? 'Saved on your account, so your phone shows it too.' : `Kept on this ${machineWord(facts)} until you sign in.`}
      </p>
      <button type="button" className="account-button" disabled={!changed || busy} onClick={() => void save()}>
        {saved && !changed ? '✓ Saved' : 'Save'}
      </button>
      {error && <p className="account-error">⚠️ {error}</p>}
    </div>
  );
}

function DeleteAccount({ account }: { account: Account }) {
  const facts = useStore(platformStore);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const remove = async () => {
    setBusy(true);
    setError(null);
    const failure = await account.deleteAccount();
    setBusy(false);
    setError(failure);
    if (failure !== null) setConfirming(false);
  };
  return (
    <div className="account-block">
      <h3>Delete account</h3>
      <div className="account-row">
        <div className="account-row__text">
          <strong>Delete my account</strong>
          <span className="account-muted">Closes your Kelvo Flow account and removes what it keeps on our side.</span>
        </div>
        {!confirming && (
          <button type="button" className="account-button account-button--danger" onClick={() => setConfirming(true)}>
            🗑 Delete account
          </button>
        )}
      </div>
      {confirming && (
        <div className="account-confirm" role="alertdialog" aria-label="Delete my account">
          <p>
            Your account is deleted on every device, with everything synced to it. This account's notes, history and folders on this{' '}
            {machineWord(facts)} are deleted too. This can't be undone.
          </p>
          <div className="account-confirm__buttons">
            <button type="button" className="account-button" disabled={busy} onClick={() => setConfirming(false)}>
              Cancel
            </button>
            <button type="button" className="account-button account-button--danger" disabled={busy} onClick={() => void remove()}>
              {busy ? 'Deleting…' : '🗑 Delete my account'}
            </button>
          </div>
        </div>
      )}
      {error && <p className="account-error">⚠️ {error}</p>}
    </div>
  );
}
