// Escape and the window hotkey while the main window is in front.
import { useEffect } from 'react';
import { GLOBAL_TIMERS } from '../flow/timeLimits';
import { attachWindowKeys } from '../flow/windowKeys';
import type { MainApp } from '../state/mainApp';

export function useWindowKeys(app: MainApp | null): void {
  useEffect(() => {
    if (!app) return undefined;
    return attachWindowKeys(window, {
      facts: () => app.flow.keyFacts(),
      now: () => Date.now(),
      timers: GLOBAL_TIMERS,
      cancel: () => app.cancelDictation(),
      finish: () => void app.stopDictation(),
      startLatched: () => app.flow.startFromWindow('latched'),
      startHolding: () => app.flow.startFromWindow('holding'),
    });
  }, [app]);
}
