// Values fixed when the page is built: the support address shown when feedback cannot be
// sent, and the web site whose legal pages open inside the app. A build may replace them
// (VITE_KELVO_SUPPORT_EMAIL, VITE_KELVO_SITE_URL); anything malformed keeps the default.
const DEFAULT_SUPPORT_EMAIL = 'support@kelvoflow.app';
const DEFAULT_SITE_URL = 'https://kelvoflow.app';

export function checkedEmail(value: unknown, fallback: string): string {
  const text = typeof value === 'string' ? value.trim() : '';
  return /^[^\s@<>"]{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,}$/.test(text) ? text : fallback;
}

// Only an https origin counts; a path or query on it is ignored.
export function checkedOrigin(value: unknown, fallback: string): string {
  if (typeof value !== 'string') return fallback;
  try {
    const url = new URL(value.trim());
    return url.protocol === 'https:' && url.hostname ? url.origin : fallback;
  } catch {
    return fallback;
  }
}

const built = import.meta.env as Record<string, unknown>;

export const SUPPORT_EMAIL = checkedEmail(built.VITE_KELVO_SUPPORT_EMAIL, DEFAULT_SUPPORT_EMAIL);
export const SITE_ORIGIN = checkedOrigin(built.VITE_KELVO_SITE_URL, DEFAULT_SITE_URL);
