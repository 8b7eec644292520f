// What a failed AI request is called on screen.
import { errorCode } from '../bridge/reply';

export type MagicProblem = 'offline' | 'busy' | 'not_yet' | 'sign_in' | 'ai_unavailable';

export function problemOf(error: unknown): MagicProblem {
  switch (errorCode(error)) {
    case 'no_internet':
      return 'offline';
    case 'service_busy':
      return 'busy';
    case 'not_found':
      return 'not_yet';
    case 'sign_in':
      return 'sign_in';
    default:
      return 'ai_unavailable';
  }
}

export const PROBLEM_TEXTS: Record<MagicProblem, string> = {
  offline: 'No internet connection. Check it and try again.',
  busy: 'Kelvo Flow is busy right now. Try again in a few minutes.',
  not_yet: 'AI Magic isn’t switched on yet. It will work after the next Kelvo Flow server update.',
  ai_unavailable: 'The Kelvo Engine couldn’t be reached. Try again.',
  sign_in: 'Sign in to use AI Magic.',
};

