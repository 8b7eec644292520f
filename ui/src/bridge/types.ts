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
}
