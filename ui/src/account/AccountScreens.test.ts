// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { mount, settled, SIGNED_IN, type Mounted } from '../dialogs/testMount';
import { AccountSection } from './AccountSection';
import { NotesChoice } from './NotesChoice';
import { SignInForm } from './SignInForm';

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const button = (m: Mounted, text: string) => m.byText(text, 'button') as HTMLButtonElement | null;

describe('the sign-in form', () => {
  it('sends a code, keeps only the digits typed, and signs in at six', async () => {
    view = await mount(SignInForm, {
      answers: (b) => b.answer('account_send_code', () => null).answer('account_verify_code', () => SIGNED_IN),
    });
    const m = view;
    expect(m.byText('Sign in to Kelvo Flow', 'h3')).not.toBeNull();
    expect(button(m, 'Email me a code')?.disabled).toBe(true);
    m.type(m.host.querySelector('input[type=email]'), ' ann@example.com ');
    m.click(button(m, 'Email me a code'));
    await settled();
    expect(m.bridge.callsOf('account_send_code')).toEqual([{ email: 'ann@example.com' }]);
    expect(m.host.textContent).toContain('We emailed a 6-digit code to ann@example.com. It works for 10 minutes.');

    const code = m.host.querySelector('input[autocomplete=one-time-code]') as HTMLInputElement;
    m.type(code, '12 34a5');
    expect([code.value, button(m, 'Sign in')?.disabled]).toEqual(['12345', true]);
    m.type(code, '12 34a56');
    expect([code.value, button(m, 'Sign in')?.disabled]).toEqual(['123456', false]);
    m.click(button(m, 'Sign in'));
    await settled();
    expect(m.bridge.callsOf('account_verify_code')).toEqual([{ email: 'ann@example.com', code: '123456' }]);
  });

  it('shows a failure under the form with a warning, by its code', async () => {
    view = await mount(SignInForm, {
      answers: (b) =>
        b.answer('account_send_code', () => {
          throw 'too_many_requests: 429 Too Many Requests over_email_send_rate_limit';
        }),
    });
    view.type(view.host.querySelector('input[type=email]'), 'ann@example.com');
    view.click(button(view, 'Email me a code'));
    await settled();
    expect(view.host.querySelector('[role=alert]')?.textContent).toBe('⚠️ Too many tries for now. Wait a little, then try again.');
    expect(button(view, 'Email me a code')).not.toBeNull();
  });

  it('waits for Google in the browser and can cancel it', async () => {
    let reject: (e: unknown) => void = () => undefined;
    view = await mount(SignInForm, {
      answers: (b) =>
        b
          .answer('account_google_sign_in', () => new Promise((_, r) => (reject = r)))
          .answer('account_google_cancel', () => {
            reject('google_cancelled: cancelled in Kelvo Flow');
            return null;
          }),
    });
    view.click(button(view, 'Continue with Google'));
    expect(view.host.textContent).toContain('Finish signing in with Google in your browser.');
    view.click(button(view, 'Cancel'));
    await settled();
    expect(view.bridge.callsOf('account_google_cancel')).toHaveLength(1);
    expect(view.host.querySelector('[role=alert]')?.textContent).toBe('⚠️ Google sign-in was cancelled.');
    expect(button(view, 'Email me a code')).not.toBeNull();
  });
});

describe('the notes choice', () => {
  const NOTE = { id: 'h1', timestamp: '09:00', createdAt: '2026-03-14T09:00:00.000Z', rawText: 'a', polishedText: 'A.', appName: 'Mail', style: 'professional', latencyMs: 1 };

  it('stays open on Escape, and "Bring them in" moves the notes into the account', async () => {
    view = await mount(NotesChoice, { status: SIGNED_IN, entries: { wf_history: JSON.stringify([NOTE]) } });
    const m = view;
    expect(m.host.textContent).toContain('Bring them into ann@example.com');
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(m.byText('Your notes on this Mac', 'h2')).not.toBeNull();
    m.click(button(m, 'Bring them in'));
    expect(m.app.current().history.history.get().map((r) => r.id)).toEqual(['h1']);
    expect(m.storage.getItem('kelvo_space_choice@acct:u1')).toBe('brought');
    expect(m.host.textContent).toBe('');
  });
});

describe('the Account section', () => {
  it('shows the account with its preference, and deletes it after a confirmation', async () => {
    view = await mount(AccountSection, {
      status: SIGNED_IN,
      answers: (b) => b.answer('account_me', () => ({ email: 'ann@example.com', email_preferences: { tips: true } })).answer('account_delete', () => null),
    });
    const m = view;
    await settled();
    expect(m.host.textContent).toContain('Ann');
    expect((m.host.querySelector('input[role=switch]') as HTMLInputElement).checked).toBe(true);
    m.click(button(m, '🗑 Delete account'));
    expect(m.host.textContent).toContain("This account's notes, history and folders on this Mac are deleted too. This can't be undone.");
    m.app.current().openSettings('account');
    m.click(button(m, '🗑 Delete my account'));
    await settled();
    expect(m.bridge.callsOf('account_delete')).toHaveLength(1);
    expect(m.app.shell.get().space.spaceId).toBe('');
  });

  it('offers Save once the names change, and marks them saved', async () => {
    view = await mount(AccountSection);
    const m = view;
    await settled();
    expect(button(m, 'Save')?.disabled).toBe(true);
    expect(m.host.textContent).toContain('Kept on this Mac until you sign in.');
    m.type(m.host.querySelector('input[aria-label="First name"]'), ' Ann ');
    m.click(button(m, 'Save'));
    await settled();
    expect(m.app.current().profile.get().firstName).toBe('Ann');
    expect(button(m, '✓ Saved')?.disabled).toBe(true);
  });
});
