// The open welcome setup: its current step (kept in storage), the step buttons' actions, and the
// permissions read again every 1500 ms while an unfinished permission step shows. Timers are
// injected so tests drive them. Made when the setup opens, stopped when it closes.
import type { Timers } from '../flow/timeLimits';
import { platformStore, type PlatformFacts } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { createStore, type Store } from '../state/store';
import { needsPermissionRefresh, PERMISSION_REFRESH_MS, readStoredStep, shownStep, storeStep, visibleSteps, type SetupFacts, type WelcomeStepId } from './steps';
import type { StepAction } from './stepView';

// The privacy pane opens this long after the request, so the system's own prompt comes first.
export const PANE_DELAY_MS = 600;

export interface WelcomeController {
  step: Store<WelcomeStepId>;
  // The written text when the setup opened: the try step is done once another one appears.
  facts(signedIn: boolean): SetupFacts;
  go(id: WelcomeStepId): void;
  next(): void;
  back(): void;
  run(action: StepAction): void;
  // Keeps the refresh timer in line with the step and the permissions shown.
  update(signedIn: boolean): void;
  stop(): void;
}

export function createWelcomeController(app: MainApp, timers: Timers, platform: () => PlatformFacts = () => platformStore.get()): WelcomeController {
  const st = () => app.current();
  const storage = st().env.storage;
  const log = (message: string) => st().env.log(message);
  const shown = () => visibleSteps(platform());
  const step = createStore<WelcomeStepId>(shownStep(readStoredStep(storage), shown()));
  const baseline = app.flow.view.get().polishedTranscript;
  let refresh: unknown = null;
  const panes = new Set<unknown>();
  let stopped = false;
  let signedInNow = false;

  const facts = (signedIn: boolean): SetupFacts => {
    const view = app.flow.view.get();
    return {
      signedIn,
      permissions: st().core.get().permissions,
      wroteSinceOpen: !view.isRecording && !view.isProcessing && view.polishedTranscript !== '' && view.polishedTranscript !== baseline,
    };
  };

  const go = (id: WelcomeStepId) => {
    if (stopped) return;
    storeStep(storage, id, log);
    step.set(id);
  };
  const move = (by: number) => {
    const list = shown();
    const at = list.indexOf(shownStep(step.get(), list));
    go(list[Math.max(0, Math.min(list.length - 1, at + by))]);
  };

  function update(signedIn: boolean): void {
    signedInNow = signedIn;
    const want = !stopped && app.welcomeOpen.get() && needsPermissionRefresh(step.get(), facts(signedIn));
    if (want && refresh === null) refresh = timers.setInterval(() => void app.refreshPermissions(), PERMISSION_REFRESH_MS);
    if (!want && refresh !== null) {
      timers.clearInterval(refresh);
      refresh = null;
    }
  }

  // The answer of a request goes to the space that asked.
  async function allow(permission: string, pane: string | null): Promise<void> {
    const asked = app.shell.get().generation;
    if (pane !== null) {
      const handle = timers.setTimeout(() => {
        panes.delete(handle);
        st().env.invoke('open_privacy_settings', { pane }).catch((error) => log(`welcome setup: ${pane} settings not opened: ${String(error)}`));
      }, PANE_DELAY_MS);
      panes.add(handle);
    }
    try {
      const permissions = await st().env.invoke('request_permission', { kind: permission });
      if (app.shell.get().generation === asked) st().core.set((c) => ({ ...c, permissions }));
    } catch (error) {
      log(`welcome setup: ${permission} not requested: ${String(error)}`);
    }
  }

  const unsubs = [
    step.subscribe(() => update(signedInNow)),
    app.welcomeOpen.subscribe(() => update(signedInNow)),
  ];
  // The permissions live in the space's state, which a sign-in rebuilds.
  let offCore = st().core.subscribe(() => update(signedInNow));
  unsubs.push(
    app.shell.subscribe(() => {
      offCore();
      offCore = st().core.subscribe(() => update(signedInNow));
      update(signedInNow);
    }),
  );

  return {
    step,
    facts,
    go,
    next: () => move(1),
    back: () => move(-1),
    run(action) {
      switch (action.kind) {
        case 'next':
          move(1);
          return;
        case 'finish':
          app.finishWelcome();
          return;
        case 'allow':
          void allow(action.permission, action.pane);
          return;
        case 'pane':
          st().env.invoke('open_privacy_settings', { pane: action.pane }).catch((error) => log(`welcome setup: ${action.pane} settings not opened: ${String(error)}`));
          return;
        case 'keyboard':
          st().env.invoke('open_macos_keyboard_settings', {}).catch((error) => log(`welcome setup: keyboard settings not opened: ${String(error)}`));
          return;
      }
    },
    update,
    stop() {
      stopped = true;
      for (const off of unsubs) off();
      offCore();
      if (refresh !== null) timers.clearInterval(refresh);
      refresh = null;
      for (const handle of panes) timers.clearTimeout(handle);
      panes.clear();
    },
  };
}
