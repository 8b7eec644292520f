// The top bar: the recording or polishing chip, and the account button.
import type { MainApp } from '../state/mainApp';
import { accountButton, topBarChip } from '../state/topBar';
import { useStore } from '../state/useStore';

export function TopBar({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const space = useStore(app.shell, (s) => s.space);
  const view = useStore(app.flow.view);
  const firstName = useStore(state.profile, (p) => p.firstName);
  const chip = topBarChip(view);
  const account = accountButton(space.spaceId !== '', space.spaceEmail, firstName);
  return (
    <header className="top-bar">
      {chip && (
        <span className={`top-bar__chip top-bar__chip--${chip.kind}`} role="status">
          {chip.kind === 'recording' && <span className="top-bar__dot" aria-hidden="true" />}
          {chip.text}
        </span>
      )}
      <button type="button" className="top-bar__account" title={account.title} aria-label={account.title} onClick={() => state.openSettings('account')}>
        {account.initial || <PersonIcon />}
      </button>
    </header>
  );
}

function PersonIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="currentColor">
      <circle cx="8" cy="5" r="3" />
      <path d="M2 15c0-3.3 2.7-5.5 6-5.5s6 2.2 6 5.5z" />
    </svg>
  );
}
