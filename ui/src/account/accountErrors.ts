// What the sign-in form and the Account section say for a failed account command: chosen by the
// error's code, the text before the first ":".
import { errorCode } from '../bridge/reply';
const MESSAGES: Record<string, string> = {
  no_internet: "Kelvo Flow can't reach the internet. Check your connection and try again.",
  bad_email: "That email address doesn't look right.",
  wrong_code: 'That code is wrong or has expired. Check the latest email, or send a new code.',
  too_many_requests: 'Too many tries for now. Wait a little, then try again.',
  sign_in: 'Please sign in again.',
  accounts_unavailable: 'Accounts are unavailable right now. Try again in a few minutes.',
  google_busy: 'Google sign-in couldn\'t start. Close any other copy of Kelvo Flow, then try again.',
  google_cancelled: 'Google sign-in was cancelled.',
  google_timeout: 'Google sign-in took too long. Try again.',
  google_failed: "Google sign-in didn't finish. Try again, or use an email code.",
};

export const UNKNOWN_ACCOUNT_ERROR = 'Something went wrong. Try again.';

export function accountErrorText(error: unknown): string {
  const code = errorCode(error);
  return Object.prototype.hasOwnProperty.call(MESSAGES, code) ? MESSAGES[code] : UNKNOWN_ACCOUNT_ERROR;
}
