import { useSyncExternalStore } from 'react';
import type { Store } from './store';

// `select` must return a stable value for an unchanged state (a field, not a
// freshly built object), or React re-renders forever.
export function useStore<T, S = T>(store: Store<T>, select: (state: T) => S = (state) => state as unknown as S): S {
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
