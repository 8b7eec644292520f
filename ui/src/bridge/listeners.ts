import type { EventHandler } from './types';

// Event handlers by event name. Each listen() call is its own subscription,
// so the same function can be registered twice and removed once.
export class ListenerRegistry {
  private readonly byName = new Map<string, Set<{ handler: EventHandler }>>();

  listen(name: string, handler: EventHandler): () => void {
    const entry = { handler };
    let entries = this.byName.get(name);
    if (!entries) {
      entries = new Set();
      this.byName.set(name, entries);
    }
    entries.add(entry);
    return () => {
      const current = this.byName.get(name);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) this.byName.delete(name);
    };
  }

  dispatch(name: string, payload: unknown): void {
    const entries = this.byName.get(name);
    if (!entries) return;
    // A copy: a handler may unsubscribe itself or others while we loop.
    for (const { handler } of [...entries]) {
      try {
        handler(payload);
      } catch (error) {
        // One broken handler must not starve the others.
        console.error(`handler for event ${name} failed:`, error);
      }
    }
  }
}
