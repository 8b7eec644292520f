// What Help's answer buttons do.
import type { MainState } from '../state/mainState';
import type { HelpActionId } from '../platform/helpWording';

async function logged(state: MainState, what: string, run: () => Promise<unknown>): Promise<void> {
  try {
    await run();
  } catch (error) {
    state.env.log(`help: ${what} failed: ${String(error)}`);
  }
}

export async function runHelpAction(state: MainState, id: HelpActionId): Promise<void> {
  const { invoke } = state.env;
  switch (id) {
    case 'settingsSystem':
      state.openSettings('system');
      return;
    case 'dataPrivacy':
      state.openSettings('privacy');
      return;
    case 'accessibilityPane':
      return logged(state, 'opening Accessibility settings', () => invoke('open_privacy_settings', { pane: 'Accessibility' }));
    case 'inputMonitoringPane':
      return logged(state, 'opening Input Monitoring settings', () => invoke('open_privacy_settings', { pane: 'ListenEvent' }));
    case 'microphone':
      // Until the system has asked, asking is what helps; after a refusal only the settings do.
      if (state.core.get().permissions?.microphone === 'not_asked') {
        await logged(state, 'asking for the microphone', () => invoke('request_microphone', {}));
        await logged(state, 'reading permissions', async () => {
          const permissions = await invoke('permission_status', { request: false });
          state.core.set((c) => ({ ...c, permissions }));
        });
        return;
      }
      return logged(state, 'opening Microphone settings', () => invoke('open_privacy_settings', { pane: 'Microphone' }));
  }
}
