// Tests only: the Folders screen mounted in jsdom on a started main application over a fake
// bridge, with fake timers at a fixed time (Monday 16 March 2026, noon) and the macOS wording.
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { vi } from 'vitest';
import type { Folder } from '../../data/records';
import { MACOS_FACTS, platformStore } from '../../platform/wording';
import { startMainApplication, type MainApp } from '../../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../../testing/fakes';
import { Folders } from './Folders';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface FoldersScreen {
  app: MainApp;
  bridge: FakeBridge;
  host: HTMLElement;
  unmount(): void;
}

// Lets the answers that are due and the timers at zero run, inside act.
export async function drain(): Promise<void> {
  await act(async () => {
    await settle();
    await vi.advanceTimersByTimeAsync(0);
    await settle();
  });
}

export function click(el: Element | null | undefined): void {
  if (!el) throw new Error('nothing to click');
  act(() => (el as HTMLElement).click());
}

export async function mountFoldersScreen(folders: Folder[]): Promise<FoldersScreen> {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 2, 16, 12));
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  platformStore.set(MACOS_FACTS);
  const bridge = new FakeBridge();
  bridge.answer('account_status', () => ({ signed_in: false, email: '', user_id: '', first_name: '', last_name: '' })).answer('debug_log', () => null);
  bridge.answer('main_wants_level', () => null).answer('save_smart_folder_doc', () => null).answer('voice_state', () => null);
  const app = await startMainApplication({ storage: new MemoryStorage(), session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => Date.now(), locale: 'en-GB' });
  app.current().folders.smartFolders.set(folders);
  await drain();
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(createElement(Folders, { app })));
  return {
    app,
    bridge,
    host,
    unmount() {
      act(() => root.unmount());
      host.remove();
      app.stop();
      vi.useRealTimers();
      vi.restoreAllMocks();
    },
  };
}
