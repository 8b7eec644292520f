// The page's only way to the core. The rest of the page sees invoke/listen and
// never which transport carries them.
import { BrowserTransport } from './browser';
import { desktopHandler, type WebkitHost } from './detect';
import { DesktopTransport, type BridgeHost } from './desktop';
import { labelFromSearch } from './label';
import { ListenerRegistry } from './listeners';
import { takeToken } from './token';
import type { CommandArgs, EventHandler, Transport, WindowLabel } from './types';

export type { CommandArgs, EventHandler, WindowLabel } from './types';

const listeners = new ListenerRegistry();
let active: Transport | null = null;

function transport(): Transport {
  if (active) return active;
  const handler = desktopHandler(window as WebkitHost);
  if (handler) {
    active = new DesktopTransport(handler, window as BridgeHost, listeners);
  } else {
    const browser = new BrowserTransport({ token: takeToken(window), label: windowLabel(), listeners });
    browser.start();
    active = browser;
  }
  return active;
}

export function windowLabel(): WindowLabel {
  return labelFromSearch(window.location.search);
}

// Sets up the transport (and in browser mode opens the event stream) now
// rather than at the first call, so events are not missed.
export function startBridge(): void {
  transport();
}

// Resolves with the core's answer; rejects with its error text, always a string.
export function invoke<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}

// Returns the function that removes this handler again.
export function listen(name: string, handler: EventHandler): () => void {
  transport();
  return listeners.listen(name, handler);
}

// Sends an event from this page to every window (this one included), through the core.
// The core relays only the events pages send each other (the Voice Bar's); it refuses others.
export function emit(name: string, payload: unknown): Promise<void> {
  return transport().emit(name, payload);
}

// Starts moving this window with the pointer (the Voice Bar's drag); resolves once the move
// is handed to the window system. A browser tab cannot be moved: it rejects there.
export function startDragging(): Promise<void> {
  return transport().startDragging();
}

// Registers a global shortcut ("Alt+Space") for this window: the core sends `global-shortcut`
// {shortcut, state: "Pressed"} to it on each press. Rejects with the core's reason.
export function registerShortcut(shortcut: string): Promise<void> {
  return transport().registerShortcut(shortcut);
}

// Lets go of every global shortcut this window registered (another window's stay).
export function unregisterAllShortcuts(): Promise<void> {
  return transport().unregisterAllShortcuts();
}
