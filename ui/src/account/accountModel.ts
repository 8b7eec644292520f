// The account as the page shows it, and the account operations of the sign-in form and the
// Account section. One per main application: it outlives a change of account space, which a
// sign-in, a sign-out or a deletion brings about. Failures come back as the text to show.
import type { AccountStatus } from '../bridge/commands';
import { isRecord } from '../data/storage';
import type { MainApp } from '../state/mainApp';
import type { MainState } from '../state/mainState';
import { createStore, type Store } from '../state/store';
import { accountErrorText } from './accountErrors';
import { machineWord } from './machineWord';

export interface AccountView {
  signedIn: boolean;
  email: string;
  firstName: string;
  lastName: string;
  // While the profile (`account_me`) is being read.
  checking: boolean;
  // The account was deleted from the Settings dialog that is still open.
  deleted: boolean;
}

export interface Account {
  view: Store<AccountView>;
  // The status, then the account's refresh (profile, space) with "Checking…" meanwhile.
  refresh(): Promise<void>;
  sendCode(email: string): Promise<string | null>;
  verifyCode(email: string, code: string): Promise<string | null>;
  googleSignIn(): Promise<string | null>;
  googleCancel(): void;
  signOut(): Promise<void>;
  deleteAccount(): Promise<string | null>;
  // Stores the names on this Mac, then on the account when signed in; the text says what failed.
  saveName(firstName: string, lastName: string): Promise<string | null>;
  setTips(tips: boolean): Promise<string | null>;
}

export const TIPS_NOT_SAVED = "Couldn't save your choice. Check your connection and try again.";

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

// The core's account status, checked; anything unexpected reads as signed out.
export function viewFromStatus(status: unknown): Pick<AccountView, 'signedIn' | 'email' | 'firstName' | 'lastName'> {
  if (!isRecord(status) || status.signed_in !== true) return { signedIn: false, email: '', firstName: '', lastName: '' };
  return { signedIn: true, email: text(status.email), firstName: text(status.first_name), lastName: text(status.last_name) };
}

// The profile reply's e-mail preference, when it carries one.
export function tipsOf(me: unknown): boolean | null {
  if (!isRecord(me) || !isRecord(me.email_preferences)) return null;
  const tips = me.email_preferences.tips;
  return typeof tips === 'boolean' ? tips : null;
}

export function withTips(me: unknown, tips: boolean): unknown {
  if (!isRecord(me)) return me;
  const prefs = isRecord(me.email_preferences) ? me.email_preferences : {};
  return { ...me, email_preferences: { ...prefs, tips } };
}

const accounts = new WeakMap<MainApp, Account>();

export function accountFor(app: MainApp): Account {
  let account = accounts.get(app);
  if (!account) {
    account = createAccount(app);
    accounts.set(app, account);
  }
  return account;
}

export function createAccount(app: MainApp): Account {
  const st = () => app.current();
  const invoke: MainState['env']['invoke'] = (cmd, args) => st().env.invoke(cmd, args);
  const log = (message: string) => st().env.log(message);
  const space = app.shell.get().space;
  const view = createStore<AccountView>({
    signedIn: space.spaceId !== '',
    email: space.spaceEmail,
    firstName: '',
    lastName: '',
    checking: false,
    deleted: false,
  });
  const generation = () => app.shell.get().generation;
  const take = (status: unknown) => view.set((v) => ({ ...v, ...viewFromStatus(status) }));

  async function readStatus(): Promise<void> {
    const asked = generation();
    try {
      const status = await invoke('account_status', {});
      if (asked === generation()) take(status);
    } catch (error) {
      log(`account: status not read: ${String(error)}`);
    }
  }

  // A space built since (focus refresh, sign-in elsewhere) has its own account.
  let seen = generation();
  app.shell.subscribe(() => {
    if (generation() === seen) return;
    seen = generation();
    void readStatus();
  });
  void readStatus();

  async function refresh(): Promise<void> {
    view.set((v) => ({ ...v, checking: v.signedIn }));
    try {
      await app.refreshAccount();
      await readStatus();
    } finally {
      view.set((v) => ({ ...v, checking: false }));
    }
  }

  // After a sign-in: the answer is the account, the space follows it, and an empty local
  // first name takes the account's names.
  async function signedIn(status: AccountStatus): Promise<void> {
    take(status);
    view.set((v) => ({ ...v, deleted: false }));
    const before = generation();
    await refresh();
    // The refresh that switched the space read the profile for the space it left; read it
    // again for the account's own.
    if (generation() !== before) await refresh();
    const names = viewFromStatus(status);
    st().profile.set((p) => {
      const adopt = p.firstName.trim() === '' && (names.firstName !== '' || names.lastName !== '');
      const email = names.email || p.email;
      if (!adopt && email === p.email) return p;
      return adopt ? { firstName: names.firstName, lastName: names.lastName, email } : { ...p, email };
    });
  }

  // Sign-out and deletion rebuild the space; Settings comes back at Account when it was open.
  function leaveAccount(after: () => void): MainState {
    const inSettings = st().page.get() === 'settings';
    after();
    view.set((v) => ({ ...v, signedIn: false, email: '', firstName: '', lastName: '', checking: false }));
    const fresh = st();
    if (inSettings) fresh.openSettings('account');
    return fresh;
  }

  return {
    view,
    refresh,
    async sendCode(email) {
      const address = email.trim();
      try {
        await invoke('account_send_code', { email: address });
      } catch (error) {
        return accountErrorText(error);
      }
      st().profile.set((p) => (p.email === address ? p : { ...p, email: address }));
      return null;
    },
    async verifyCode(email, code) {
      try {
        await signedIn(await invoke('account_verify_code', { email: email.trim(), code }));
      } catch (error) {
        return accountErrorText(error);
      }
      return null;
    },
    async googleSignIn() {
      try {
        await signedIn(await invoke('account_google_sign_in', {}));
      } catch (error) {
        return accountErrorText(error);
      }
      return null;
    },
    googleCancel() {
      invoke('account_google_cancel', {}).catch((error) => log(`account: Google sign-in not cancelled: ${String(error)}`));
    },
    async signOut() {
      try {
        await invoke('account_sign_out', {});
      } catch (error) {
        log(`account: sign-out answered ${String(error)}`);
      }
      leaveAccount(() => app.signedOut());
    },
    async deleteAccount() {
      try {
        await invoke('account_delete', {});
      } catch (error) {
        return accountErrorText(error);
      }
      const fresh = leaveAccount(() => app.accountDeleted());
      if (fresh.page.get() !== 'settings') return null;
      view.set((v) => ({ ...v, deleted: true }));
      // The notice belongs to this opening of Settings.
      const off = fresh.page.subscribe(() => {
        if (fresh.page.get() === 'settings') return;
        off();
        view.set((v) => ({ ...v, deleted: false }));
      });
      return null;
    },
    async saveName(firstName, lastName) {
      const state = st();
      const first = firstName.trim();
      const last = lastName.trim();
      state.profile.set((p) => ({ ...p, firstName: first, lastName: last }));
      if (!view.get().signedIn) return null;
      const asked = generation();
      try {
        const status = await invoke('account_set_name', { firstName: first, lastName: last });
        if (asked === generation()) take(status);
      } catch (error) {
        return `Saved on this ${machineWord(state.env.platform())}, but not on your account yet: ${accountErrorText(error)}`;
      }
      return null;
    },
    async setTips(tips) {
      const state = st();
      const before = state.accountMe.get();
      state.accountMe.set(withTips(before, tips));
      try {
        const answer = await invoke('account_email_preferences', { tips });
        if (st() === state) state.accountMe.set((me: unknown) => withTips(me, typeof answer === 'boolean' ? answer : tips));
        return null;
      } catch (error) {
        log(`email preferences not saved: ${String(error)}`);
        if (st() === state) state.accountMe.set(before);
        return TIPS_NOT_SAVED;
      }
    },
  };
}
