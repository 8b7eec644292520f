export type TransportKind = 'desktop' | 'browser';

export interface KelvoMessageHandler {
  postMessage(message: string): void;
}

export interface WebkitHost {
  webkit?: { messageHandlers?: { kelvo?: KelvoMessageHandler } };
}

// The desktop app injects the `kelvo` message handler; a plain browser has none.
export function desktopHandler(win: WebkitHost): KelvoMessageHandler | null {
  const handler = win.webkit?.messageHandlers?.kelvo;
  return handler && typeof handler.postMessage === 'function' ? handler : null;
}

export function detectTransportKind(win: WebkitHost): TransportKind {
  return desktopHandler(win) ? 'desktop' : 'browser';
}
