export type WindowLabel = 'main' | 'pill';

export type CommandArgs = Record<string, unknown>;

export type EventHandler = (payload: unknown) => void;

// One way of carrying calls to the core. Rejections are always the error text.
export interface Transport {
  invoke(cmd: string, args: CommandArgs): Promise<unknown>;
  // An event for every window (this one included), relayed by the core.
  emit(name: string, payload: unknown): Promise<void>;
  // Moves this window with the pointer while the primary button is held.
  startDragging(): Promise<void>;
  // A global shortcut ("Alt+Space") for this window; the core sends `global-shortcut` on a press.
  registerShortcut(shortcut: string): Promise<void>;
  // Lets go of every global shortcut this window registered.
  unregisterAllShortcuts(): Promise<void>;
}
