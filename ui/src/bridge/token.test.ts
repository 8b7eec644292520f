// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { takeToken } from './token';

describe('takeToken', () => {
  beforeEach(() => {
    sessionStorage.clear();
    history.replaceState(null, '', '/');
  });

  it('takes the token from the fragment, hides it, and finds it again after a reload', () => {
    history.replaceState(null, '', '/?window=pill#token=abc%2B1');
    expect(takeToken(window)).toBe('abc+1');
    expect(location.hash).toBe('');
    expect(location.search).toBe('?window=pill');

    // A reload: the address no longer carries the token.
    expect(takeToken(window)).toBe('abc+1');
  });

  it('prefers a new fragment token over the stored one', () => {
    history.replaceState(null, '', '/#token=old');
    takeToken(window);
    history.replaceState(null, '', '/#token=new');
    expect(takeToken(window)).toBe('new');
    expect(takeToken(window)).toBe('new');
  });

  it('is null when neither the fragment nor the tab has one', () => {
    history.replaceState(null, '', '/#other=1');
    expect(takeToken(window)).toBeNull();
    expect(location.hash).toBe('#other=1');
  });
});
