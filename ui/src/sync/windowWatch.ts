// The window's moments that start a sync run: focus, becoming visible, and being back online.
export interface WindowMoments {
  focus(): void;
  online(): void;
}

export function watchWindow(moments: WindowMoments): () => void {
  if (typeof window === 'undefined' || typeof document === 'undefined') return () => undefined;
  const focus = () => moments.focus();
  const online = () => moments.online();
  const visible = () => {
    if (document.visibilityState === 'visible') moments.focus();
  };
  window.addEventListener('focus', focus);
  window.addEventListener('online', online);
  document.addEventListener('visibilitychange', visible);
  return () => {
    window.removeEventListener('focus', focus);
    window.removeEventListener('online', online);
    document.removeEventListener('visibilitychange', visible);
  };
}

export function pageVisible(): boolean {
  return typeof document === 'undefined' || document.visibilityState !== 'hidden';
}
