import { describe, expect, it } from 'vitest';
import { MACOS_FACTS, platformStore } from '../platform/wording';
import { startMainApplication } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';
import { createAccount } from './accountModel';

const ANN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: 'Lee' };
const OUT = { signed_in: false, email: '', user_id: '', first_name: '', last_name: '' };
const NOTE = { id: 'h1', timestamp: '09:00', createdAt: '2026-03-14T09:00:00.000Z', rawText: 'old note', polishedText: 'Old note.', appName: 'Mail', style: 'professional', latencyMs: 900 };

// The core's session as the fake bridge keeps it: verifying a code signs in, signing out or
// deleting signs out.
async function setUp(entries: Record<string, string> = {}, start: unknown = OUT) {
  const storage = new MemoryStorage({ kelvo_whats_new_seen: '1.3.7', kelvo_welcome_done: '1', ...entries });
  const bridge = new FakeBridge();
  let session = start;
  bridge
    .answer('account_status', () => session)
    .answer('debug_log', () => null)
    .answer('account_me', () => ({ email: 'ann@example.com', email_preferences: { tips: false } }))
    .answer('account_send_code', () => null)
    .answer('account_verify_code', (args) => {
      if (args.code !== '123456') throw 'wrong_code: 403 Forbidden otp_expired';
      session = ANN;
      return ANN;
    })
    .answer('account_sign_out', () => {
      session = OUT;
      throw 'no_internet: offline, the core signs out all the same';
    })
    .answer('account_delete', () => {
      session = OUT;
      return null;
    });
  const app = await startMainApplication({
    storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => 1_773_484_200_000, locale: 'en-GB',
  });
  await settle();
  const account = createAccount(app);
  await settle();
  const logged = () => bridge.callsOf('debug_log').map((a) => String(a.message));
  return { app, bridge, storage, account, logged };
}

describe('signing in and out', () => {
  it('after "Start fresh", signing out shows the earlier notes again', async () => {
    const { app, account, storage } = await setUp({ wf_history: JSON.stringify([NOTE]) });
    expect(app.current().history.history.get().map((r) => r.id)).toEqual(['h1']);

    expect(await account.sendCode(' ann@example.com ')).toBeNull();
    expect(await account.verifyCode('ann@example.com', '123456')).toBeNull();
    expect(app.shell.get().space.spaceId).toBe('acct:u1');
    expect(app.shell.get().notesChoice).toBe(true);

    app.chooseNotes('fresh');
    expect(app.shell.get().notesChoice).toBe(false);
    expect(app.current().history.history.get()).toEqual([]);
    expect(storage.getItem('kelvo_space_choice@acct:u1')).toBe('fresh');

    await account.signOut();
    expect(app.shell.get().space.spaceId).toBe('');
    expect(account.view.get().signedIn).toBe(false);
    expect(app.current().history.history.get().map((r) => r.id)).toEqual(['h1']);
  });

  it('takes the account as the verify answer says, and an empty local first name takes its names', async () => {
    const { app, account, bridge } = await setUp();
    expect(await account.verifyCode(' ann@example.com ', '123456')).toBeNull();
    expect(bridge.callsOf('account_verify_code')).toEqual([{ email: 'ann@example.com', code: '123456' }]);
    expect(account.view.get()).toMatchObject({ signedIn: true, email: 'ann@example.com', firstName: 'Ann', lastName: 'Lee', checking: false });
    expect(app.current().profile.get()).toEqual({ firstName: 'Ann', lastName: 'Lee', email: 'ann@example.com' });
    expect(app.current().accountMe.get()).toEqual({ email: 'ann@example.com', email_preferences: { tips: false } });
  });

  it('keeps a first name set on this machine', async () => {
    const { app, account } = await setUp({ 'kelvo_profile@acct:u1': JSON.stringify({ firstName: 'Annie', lastName: '', email: '' }) });
    await account.verifyCode('ann@example.com', '123456');
    expect(app.current().profile.get()).toEqual({ firstName: 'Annie', lastName: '', email: 'ann@example.com' });
  });

  it('shows a wrong code by its message and stays signed out', async () => {
    const { app, account } = await setUp();
    expect(await account.verifyCode('ann@example.com', '000000')).toBe('That code is wrong or has expired. Check the latest email, or send a new code.');
    expect([account.view.get().signedIn, app.shell.get().space.spaceId]).toEqual([false, '']);
  });

  it('remembers the address a code went to, for the next time the form opens', async () => {
    const { app, account } = await setUp();
    await account.sendCode('  bob@example.com ');
    expect(app.current().profile.get().email).toBe('bob@example.com');
  });

  it('signs out from Settings back to the Account section, whatever the core answered', async () => {
    const { app, account } = await setUp({}, ANN);
    app.current().openSettings('account');
    await account.signOut();
    expect([app.current().page.get(), app.current().settingsSection.get()]).toEqual(['settings', 'account']);
    expect(app.current().accountMe.get()).toBeNull();
  });
});

describe('the account section\'s changes', () => {
  it('deletes the account: its keys go, the notice shows until Settings closes', async () => {
    const { app, account, storage } = await setUp({ 'wf_history@acct:u1': JSON.stringify([NOTE]) }, ANN);
    app.current().openSettings('account');
    expect(await account.deleteAccount()).toBeNull();
    expect(storage.getItem('wf_history@acct:u1')).toBeNull();
    expect([app.shell.get().space.spaceId, account.view.get().deleted, app.current().settingsSection.get()]).toEqual(['', true, 'account']);
    app.current().closeSettings();
    expect(account.view.get().deleted).toBe(false);
  });

  it('keeps the account when the deletion fails', async () => {
    const { app, account, bridge, storage } = await setUp({ 'wf_history@acct:u1': JSON.stringify([NOTE]) }, ANN);
    bridge.answer('account_delete', () => {
      throw 'no_internet: offline';
    });
    expect(await account.deleteAccount()).toBe("Kelvo Flow can't reach the internet. Check your connection and try again.");
    expect([app.shell.get().space.spaceId, storage.getItem('wf_history@acct:u1') !== null]).toEqual(['acct:u1', true]);
  });

  it('stores the reply\'s e-mail preference, and puts the switch back when it fails', async () => {
    const { app, account, bridge, logged } = await setUp({}, ANN);
    await account.refresh();
    bridge.answer('account_email_preferences', () => false);
    expect(await account.setTips(true)).toBeNull();
    expect(app.current().accountMe.get()).toEqual({ email: 'ann@example.com', email_preferences: { tips: false } });

    let release: (v: unknown) => void = () => undefined;
    bridge.answer('account_email_preferences', () => new Promise((_, reject) => (release = reject)));
    const pending = account.setTips(true);
    expect(app.current().accountMe.get()).toEqual({ email: 'ann@example.com', email_preferences: { tips: true } });
    release('server_error: 500');
    expect(await pending).toBe("Couldn't save your choice. Check your connection and try again.");
    expect(app.current().accountMe.get()).toEqual({ email: 'ann@example.com', email_preferences: { tips: false } });
    expect(logged()).toContain('email preferences not saved: server_error: 500');
  });

  it('saves the names on this machine first, and says when the account did not take them', async () => {
    const { app, account, bridge } = await setUp({}, ANN);
    bridge.answer('account_set_name', () => {
      throw 'sign_in: not signed in';
    });
    expect(await account.saveName('  Ann ', ' Lee ')).toBe('Saved on this Mac, but not on your account yet: Please sign in again.');
    expect(bridge.callsOf('account_set_name')).toEqual([{ firstName: 'Ann', lastName: 'Lee' }]);
    expect(app.current().profile.get()).toMatchObject({ firstName: 'Ann', lastName: 'Lee' });
  });

  it('says "this computer" on Linux', async () => {
    const { account, bridge } = await setUp({}, ANN);
    bridge.answer('account_set_name', () => {
      throw 'no_internet: offline';
    });
    platformStore.set({ os: 'linux', dictationKey: 'Right Ctrl' });
    try {
      expect(await account.saveName('Ann', '')).toBe("Saved on this computer, but not on your account yet: Kelvo Flow can't reach the internet. Check your connection and try again.");
    } finally {
      platformStore.set(MACOS_FACTS);
    }
  });

  it('asks nothing of the account while signed out', async () => {
    const { bridge, account } = await setUp();
    expect(await account.saveName('Ann', '')).toBeNull();
    expect(bridge.callsOf('account_set_name')).toEqual([]);
  });
});
