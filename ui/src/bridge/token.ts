// The access token for browser mode arrives once in the address fragment
// (#token=...). It is kept for the tab's lifetime so a reload still works, and
// taken out of the address bar so it is not copied or bookmarked by accident.
const STORAGE_KEY = 'kelvo-flow.token';

export interface TokenHost {
  location: Pick<Location, 'hash' | 'pathname' | 'search'>;
  history: Pick<History, 'replaceState' | 'state'>;
  sessionStorage: Pick<Storage, 'getItem' | 'setItem'>;
}

export function takeToken(host: TokenHost): string | null {
  const fromFragment = new URLSearchParams(host.location.hash.replace(/^#/, '')).get('token');
  if (fromFragment) {
    try {
      host.sessionStorage.setItem(STORAGE_KEY, fromFragment);
    } catch {
      // Storage can be disabled; the token still works until the next reload.
    }
    host.history.replaceState(host.history.state, '', host.location.pathname + host.location.search);
    return fromFragment;
  }
  try {
    return host.sessionStorage.getItem(STORAGE_KEY) || null;
  } catch {
    return null;
  }
}
