// What System's buttons do beyond a switch: the fn key handed to Kelvo Flow, the keyboard
// settings, and "Check again".
import type { MainApp } from '../state/mainApp';

export const FN_KEY_DEDICATED = '🌐 Fn key dedicated to Kelvo Flow (macOS: Press 🌐 key to: Do Nothing)';

// The status line shows the result, so the toast over the window carries it.
export async function dedicateFnKey(app: MainApp): Promise<void> {
  const { invoke, log } = app.current().env;
  try {
    await invoke('fix_macos_fn_key', {});
  } catch (error) {
    log(`fn key not dedicated: ${String(error)}`);
    return;
  }
  app.flow.view.set((v) => ({ ...v, statusText: FN_KEY_DEDICATED }));
}

export async function openKeyboardSettings(app: MainApp): Promise<void> {
  const { invoke, log } = app.current().env;
  await invoke('open_macos_keyboard_settings', {}).catch((error: unknown) => log(`keyboard settings not opened: ${String(error)}`));
}
