// A main application over a fake bridge with one component rendered into jsdom, for the
// dialogs' and Help's component tests.
import { act, createElement, type FunctionComponent } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { vi } from 'vitest';
import { MACOS_FACTS, platformStore, type PlatformFacts } from '../platform/wording';
import { startMainApplication, type MainApp } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export const SIGNED_IN = { signed_in: true, email: 'ann@example.com', user_id: 'u1', first_name: 'Ann', last_name: '' };
export const SIGNED_OUT = { signed_in: false, email: '', user_id: '', first_name: '', last_name: '' };

export interface Mounted {
  app: MainApp;
  bridge: FakeBridge;
  storage: MemoryStorage;
  host: HTMLElement;
  logged(): string[];
  click(element: Element | null | undefined): void;
  byText(text: string, selector?: string): HTMLElement | null;
  type(element: Element | null, value: string): void;
  unmount(): void;
}

export async function mount(
  component: FunctionComponent<{ app: MainApp }>,
  options: { entries?: Record<string, string>; status?: unknown; facts?: PlatformFacts; answers?: (bridge: FakeBridge) => void } = {},
): Promise<Mounted> {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  platformStore.set(options.facts ?? MACOS_FACTS);
  const storage = new MemoryStorage(options.entries ?? {});
  const bridge = new FakeBridge();
  bridge.answer('account_status', () => options.status ?? SIGNED_OUT).answer('debug_log', () => null);
  bridge.answer('platform_info', () => ({ os: (options.facts ?? MACOS_FACTS).os, dictation_key: (options.facts ?? MACOS_FACTS).dictationKey }));
  options.answers?.(bridge);
  const app = await startMainApplication({
    storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => Date.UTC(2026, 2, 16, 9), locale: 'en-GB',
  });
  await settle();
  const host = document.createElement('div');
  document.body.append(host);
  let root: Root | null = null;
  act(() => {
    root = createRoot(host);
    root.render(createElement(component, { app }));
  });
  const byText = (text: string, selector = 'button, p, h1, h2, span, strong, li, label') =>
    (Array.from(host.querySelectorAll(selector)).find((e) => e.textContent?.trim() === text) as HTMLElement | undefined) ?? null;
  return {
    app,
    bridge,
    storage,
    host,
    logged: () => bridge.callsOf('debug_log').map((a) => String(a.message)),
    click: (element) => {
      if (!element) throw new Error('nothing to click');
      act(() => (element as HTMLElement).click());
    },
    byText,
    type(element, value) {
      if (!element) throw new Error('nothing to type into');
      const input = element as HTMLInputElement | HTMLTextAreaElement;
      const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), 'value')?.set;
      act(() => {
        setter?.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    },
    unmount() {
      act(() => root?.unmount());
      host.remove();
      app.stop();
      platformStore.set(MACOS_FACTS);
    },
  };
}

// Lets the answers due run, inside act so React sees the changes.
export async function settled(): Promise<void> {
  await act(async () => {
    await settle();
  });
}
