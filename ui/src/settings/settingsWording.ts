// The Settings sections' texts that name the dictation key, the machine or its settings. On
// macOS each reads exactly as the product's macOS wording; on Linux the same sentence names the
// key the user holds and "this computer", and rows for macOS-only settings (the fn key's system
// function, Apple Dictation, Speech Recognition, the privacy panes of Input Monitoring and
// Accessibility) are left out. Both wordings side by side, so they are read together.
import type { PlatformFacts } from '../platform/wording';

// A run of text, or a key shown as a key cap.
export type Segment = string | { key: string };

export interface ShortcutLine {
  keys: string[];
  text: string;
}

export interface HotkeyOption {
  value: 'Fn' | 'Alt' | 'Control';
  label: string;
}

export interface SettingsWording {
  shortcutsLead: Segment[];
  shortcuts: ShortcutLine[];
  hotkeyOptions: HotkeyOption[];
  microphoneDetail: string;
  welcomeDetail: string;
  launchAtLoginDetail: string;
  idleBarDetail: string;
  // The fn key's system function can be handed to Kelvo Flow (macOS only).
  fnKeyFix: boolean;
  engineLead: string;
  engineOffline: string;
  noteCapture: Segment[];
  openFolderButton: string;
  storeHistoryLabel: string;
  audioStaysLabel: string;
  audioStaysDetail: string;
  deleteHistoryDetail: string;
  // "this Mac" or "this computer", in sentences built from counts.
  machine: string;
}

function macWording(): SettingsWording {
  return {
    shortcutsLead: ['Hold ', { key: 'fn' }, ' and speak. Kelvo Flow writes it properly and pastes it where your cursor is.'],
    shortcuts: [
      { keys: ['Hold fn'], text: 'Talk, and Kelvo Flow pastes when you let go' },
      { keys: ['Tap fn'], text: 'Hands-free: talk without holding, press fn or ✓ to finish' },
      { keys: ['Hold fn + ctrl'], text: 'Add a note to a Smart Folder' },
      { keys: ['⌥ Option', 'Space'], text: 'Hands-free dictation from any app' },
      { keys: ['Esc'], text: 'Cancel the dictation' },
    ],
    hotkeyOptions: [
      { value: 'Fn', label: 'fn / Globe' },
      { value: 'Alt', label: '⌥ Option' },
      { value: 'Control', label: '⌃ Control' },
    ],
    microphoneDetail: "Kelvo Flow uses your Mac's default input",
    welcomeDetail: 'The steps a new Mac starts with: sign in, the three permissions and a first try',
    launchAtLoginDetail: 'Start Kelvo Flow when you log in to your Mac',
    idleBarDetail: 'Off: the bar appears only while you dictate (fn) and goes away after. On: it stays above the Dock, ready to click.',
    fnKeyFix: true,
    engineLead:
      'The Kelvo Engine turns what you said into polished writing, the same way on your Mac and your phone. Speech is recognised on this Mac; only the text goes to the Kelvo Engine.',
    engineOffline: "Can't be reached right now, so dictations get a basic clean-up on this Mac",
    noteCapture: ['Hold ', { key: 'fn' }, ' + ', { key: 'ctrl' }, ' anywhere and say “add to Work: send the invoice on Friday”'],
    openFolderButton: 'Open in Finder',
    storeHistoryLabel: 'Save dictation history on this Mac',
    audioStaysLabel: 'Your audio never leaves this Mac',
    audioStaysDetail: 'Speech is recognised on this Mac',
    deleteHistoryDetail: 'Removes every saved dictation from this Mac',
    machine: 'this Mac',
  };
}

function linuxWording(key: string): SettingsWording {
  return {
    shortcutsLead: ['Hold ', { key }, ' and speak. Kelvo Flow writes it properly and pastes it where your cursor is.'],
    shortcuts: [
      { keys: [`Hold ${key}`], text: 'Talk, and Kelvo Flow pastes when you let go' },
      { keys: [`Tap ${key}`], text: `Hands-free: talk without holding, press ${key} or ✓ to finish` },
      { keys: [`Hold ${key} + the other Ctrl`], text: 'Add a note to a Smart Folder' },
      { keys: ['Alt', 'Space'], text: 'Hands-free dictation from any app' },
      { keys: ['Esc'], text: 'Cancel the dictation' },
    ],
    // The window sees no fn key here; the first choice is the F1 key it stands for.
    hotkeyOptions: [
      { value: 'Fn', label: 'F1' },
      { value: 'Alt', label: 'Alt' },
      { value: 'Control', label: 'Ctrl' },
    ],
    microphoneDetail: "Kelvo Flow uses your desktop's default input",
    welcomeDetail: 'The steps a new computer starts with: sign in, the permissions and a first try',
    launchAtLoginDetail: 'Start Kelvo Flow when you log in to your computer',
    idleBarDetail: `Off: the bar appears only while you dictate (${key}) and goes away after. On: it stays at the bottom of the screen, ready to click.`,
    fnKeyFix: false,
    engineLead:
      'The Kelvo Engine turns what you said into polished writing, the same way on your computer and your phone. Speech is recognised on this computer; only the text goes to the Kelvo Engine.',
    engineOffline: "Can't be reached right now, so dictations get a basic clean-up on this computer",
    noteCapture: ['Hold ', { key }, ' + ', { key: 'the other Ctrl' }, ' anywhere and say “add to Work: send the invoice on Friday”'],
    openFolderButton: 'Open folder',
    storeHistoryLabel: 'Save dictation history on this computer',
    audioStaysLabel: 'Your audio never leaves this computer',
    audioStaysDetail: 'Speech is recognised on this computer',
    deleteHistoryDetail: 'Removes every saved dictation from this computer',
    machine: 'this computer',
  };
}

export function settingsWording(facts: PlatformFacts): SettingsWording {
  return facts.os === 'linux' ? linuxWording(facts.dictationKey) : macWording();
}

// The confirmation of "Delete history".
export function deleteHistoryQuestion(count: number, facts: PlatformFacts): string {
  const noun = count === 1 ? 'dictation' : 'dictations';
  return `Delete ${count} ${noun} from ${settingsWording(facts).machine}? This can't be undone.`;
}
