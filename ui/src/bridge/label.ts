import type { WindowLabel } from './types';

// The same rule as the core's: only an exact `window=pill` makes the pill.
export function labelFromSearch(search: string): WindowLabel {
  return new URLSearchParams(search).get('window') === 'pill' ? 'pill' : 'main';
}
