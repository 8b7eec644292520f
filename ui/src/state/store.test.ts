import { describe, expect, it } from 'vitest';
import { createStore } from './store';

describe('createStore', () => {
  it('notifies subscribers of changes only, until they unsubscribe', () => {
    const store = createStore({ count: 0 });
    let calls = 0;
    const stop = store.subscribe(() => calls++);

    store.set((s) => ({ count: s.count + 1 }));
    expect(store.get()).toEqual({ count: 1 });
    store.set(store.get());
    expect(calls).toBe(1);

    stop();
    store.set({ count: 5 });
    expect(calls).toBe(1);
    expect(store.get()).toEqual({ count: 5 });
  });
});
