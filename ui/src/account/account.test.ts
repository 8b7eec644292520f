import { describe, expect, it } from 'vitest';
import { errorCode } from '../bridge/reply';
import { accountErrorText } from './accountErrors';
import { tipsOf, viewFromStatus, withTips } from './accountModel';
import { canSendCode, canVerify, cleanCode, namesChanged } from './signInForm';

describe('the code field', () => {
  it.each([
    ['12 34a56', '123456', true],
    ['123 456', '123456', true],
    ['1234567', '123456', true],
    ['12345', '12345', false],
    ['abc', '', false],
    ['١٢٣٤٥٦', '', false],
    ['  98-76-54 ', '987654', true],
  ])('%j keeps %j (Sign in enabled: %s)', (typed, kept, enabled) => {
    expect(cleanCode(typed)).toBe(kept);
    expect(canVerify(cleanCode(typed), false)).toBe(enabled);
  });

  it('never enables a button while a request runs', () => {
    expect(canVerify('123456', true)).toBe(false);
    expect(canSendCode('ann@example.com', true)).toBe(false);
    expect([canSendCode('  ', false), canSendCode(' a@b.c ', false)]).toEqual([false, true]);
  });
});

describe('the account errors', () => {
  it.each([
    ['no_internet: error sending request', "Kelvo Flow can't reach the internet. Check your connection and try again."],
    ['bad_email: not an email address', "That email address doesn't look right."],
    ['wrong_code: 403 Forbidden otp_expired', 'That code is wrong or has expired. Check the latest email, or send a new code.'],
    ['too_many_requests: 429 Too Many Requests over_email_send_rate_limit', 'Too many tries for now. Wait a little, then try again.'],
    ['sign_in: not signed in', 'Please sign in again.'],
    ['accounts_unavailable: no session in the reply', 'Accounts are unavailable right now. Try again in a few minutes.'],
    ['google_busy: Address already in use', "Google sign-in couldn't start. Close any other copy of Kelvo Flow, then try again."],
    ['google_cancelled: cancelled in Kelvo Flow', 'Google sign-in was cancelled.'],
    ['google_timeout: no answer from the browser', 'Google sign-in took too long. Try again.'],
    ['google_failed: access_denied_by_policy', "Google sign-in didn't finish. Try again, or use an email code."],
    [' wrong_code : spaced', 'That code is wrong or has expired. Check the latest email, or send a new code.'],
    ['server_error: 500', 'Something went wrong. Try again.'],
    ['toString: inherited names are no codes', 'Something went wrong. Try again.'],
    ['no colon at all', 'Something went wrong. Try again.'],
    [new Error('bad_email: thrown as an error'), "That email address doesn't look right."],
    [undefined, 'Something went wrong. Try again.'],
  ])('%j reads %j', (error, text) => {
    expect(accountErrorText(error)).toBe(text);
  });

  it('takes the code before the first colon only', () => {
    expect(errorCode('wrong_code: 403 Forbidden: otp_expired')).toBe('wrong_code');
  });
});

describe('the account status and profile replies', () => {
  it.each([
    [{ signed_in: true, email: ' ann@example.com ', user_id: 'u1', first_name: 'Ann', last_name: 'Lee' }, { signedIn: true, email: 'ann@example.com', firstName: 'Ann', lastName: 'Lee' }],
    [{ signed_in: true, email: 7, first_name: null }, { signedIn: true, email: '', firstName: '', lastName: '' }],
    [{ signed_in: 'yes', email: 'x@y.z' }, { signedIn: false, email: '', firstName: '', lastName: '' }],
    [null, { signedIn: false, email: '', firstName: '', lastName: '' }],
  ])('%j reads as %j', (status, view) => {
    expect(viewFromStatus(status)).toEqual(view);
  });

  it.each([
    [{ email: 'a@b.c', email_preferences: { tips: false } }, false],
    [{ email: 'a@b.c', email_preferences: { tips: 'no' } }, null],
    [{ email: 'a@b.c' }, null],
    [null, null],
  ])('the e-mail preference of %j is %j', (me, tips) => {
    expect(tipsOf(me)).toBe(tips);
  });

  it('changes the preference and keeps the rest of the reply', () => {
    const me = { email: 'a@b.c', email_preferences: { tips: false, news: true } };
    expect(withTips(me, true)).toEqual({ email: 'a@b.c', email_preferences: { tips: true, news: true } });
    expect(me.email_preferences.tips).toBe(false);
  });

  it('offers Save only for names that differ once trimmed', () => {
    const stored = { firstName: 'Ann', lastName: '' };
    expect(namesChanged({ firstName: ' Ann ', lastName: ' ' }, stored)).toBe(false);
    expect(namesChanged({ firstName: 'Ann', lastName: 'Lee' }, stored)).toBe(true);
  });
});
