// Help's answers and the Write to us texts that name the dictation key, a paste shortcut, the
// Mac or its settings. On macOS each reads exactly as the product's macOS wording; on Linux the
// same answer names the key the user holds, Ctrl+V and the desktop, and drops the buttons of
// settings panes Linux does not have (Input Monitoring, Accessibility: any X client may read
// keys and paste there). Both wordings side by side, so they are read together.
import type { PlatformFacts } from './wording';

// A run of text, or one shown in bold.
export type Segment = string | { bold: string };
export type Paragraph = Segment[];

export type HelpActionId = 'settingsSystem' | 'accessibilityPane' | 'inputMonitoringPane' | 'microphone' | 'dataPrivacy';

export interface HelpAction {
  id: HelpActionId;
  label: string;
}

export type HelpQuestionId = 'voiceBar' | 'accessibility' | 'barMissing' | 'hearing' | 'notPasted' | 'deleteData';

export interface HelpQuestion {
  id: HelpQuestionId;
  question: string;
  answer: Paragraph[];
  action: HelpAction | null;
}

export interface HelpFacts {
  // Where the smart-folder documents are, as the folders store words it.
  foldersLocation: string;
}

const b = (text: string): Segment => ({ bold: text });

function macQuestions(facts: HelpFacts): HelpQuestion[] {
  return [
    {
      id: 'voiceBar',
      question: 'How do I turn on the Voice Bar?',
      answer: [[
        'Hold ', b('fn'),
        ' in any app and talk: the Voice Bar appears above the Dock while you dictate, and Kelvo Flow pastes your words where your cursor is when you let go. To keep the bar on screen all the time, ready to click, turn on ',
        b('Show the Voice Bar at all times'), ' in Settings → System.',
      ]],
      action: { id: 'settingsSystem', label: 'Open Settings' },
    },
    {
      id: 'accessibility',
      question: 'Why does Kelvo Flow need Accessibility?',
      answer: [[
        'macOS only lets an app type into other apps through Accessibility. Kelvo Flow uses it for just that: it puts your words where your cursor is, and reads the text just before it so they fit (you can turn that off with Context awareness in Settings → Data and Privacy). It reads nothing else on your screen and never touches password fields. Input Monitoring, the other permission, only lets Kelvo Flow notice the fn key.',
      ]],
      action: { id: 'accessibilityPane', label: 'Accessibility settings' },
    },
    {
      id: 'barMissing',
      question: "The Voice Bar isn't showing",
      answer: [
        ['Hold ', b('fn'), ' in any app: the bar appears above the Dock, also over apps in full screen.'],
        [
          'Missing in every app? Check that Kelvo Flow is allowed under ', b('Input Monitoring'),
          " in System Settings → Privacy & Security (and under Accessibility, for pasting). macOS sometimes switches them off, after an update for example; Kelvo Flow now lets you know when that happens. If it's on there but still doesn't work, remove Kelvo Flow from that list with the − button and allow it again.",
        ],
        [
          "Missing in one app? That app may keep the keyboard to itself, as password boxes, password managers and Terminal's Secure Keyboard Entry do. Leave that box, or turn Secure Keyboard Entry off, and try again. Where there's no text box, Kelvo Flow copies your words instead: click in a box and press ",
          b('⌘V'), '.',
        ],
        ['If fn opens the emoji picker instead, click Dedicate to Kelvo Flow in Settings → System. You can drag the bar anywhere and it stays where you put it.'],
      ],
      action: { id: 'inputMonitoringPane', label: 'Input Monitoring settings' },
    },
    {
      id: 'hearing',
      question: "Kelvo Flow can't hear me",
      answer: [[
        "Allow the microphone when Kelvo Flow asks. If you said no before, open System Settings → Privacy & Security → Microphone and switch Kelvo Flow on. Kelvo Flow uses your Mac's default input, chosen in System Settings → Sound. The microphone is on only while you dictate, and your voice is turned into text on your Mac.",
      ]],
      action: { id: 'microphone', label: 'Microphone settings' },
    },
    {
      id: 'notPasted',
      question: "My words didn't go into the box",
      answer: [
        ["When Kelvo Flow can't paste, usually because Accessibility is off, it copies your words instead and the Voice Bar says \u201cCopied · press ⌘V\u201d. Click in the box and press ", b('⌘V'), '.'],
        ['Every dictation is also on Home under History, with a Copy button.'],
      ],
      action: null,
    },
    {
      id: 'deleteData',
      question: 'How do I delete my data?',
      answer: [
        ['Your history and smart folders stay only on this Mac. Delete your history in Settings → Data and Privacy → Delete history.'],
        ['Each smart folder is also a document in ', b(facts.foldersLocation), '; you can delete those files in Finder.'],
        ["Settings → Account → Delete my account closes your account on every device and removes that account's notes from this Mac."],
        ["The Kelvo Engine doesn't store what you dictate."],
      ],
      action: { id: 'dataPrivacy', label: 'Open Data and Privacy' },
    },
  ];
}

function linuxQuestions(key: string, facts: HelpFacts): HelpQuestion[] {
  return [
    {
      id: 'voiceBar',
      question: 'How do I turn on the Voice Bar?',
      answer: [[
        'Hold ', b(key),
        ' in any app and talk: the Voice Bar appears at the bottom of the screen while you dictate, and Kelvo Flow pastes your words where your cursor is when you let go. To keep the bar on screen all the time, ready to click, turn on ',
        b('Show the Voice Bar at all times'), ' in Settings → System.',
      ]],
      action: { id: 'settingsSystem', label: 'Open Settings' },
    },
    {
      id: 'accessibility',
      question: 'How does Kelvo Flow type into other apps?',
      answer: [[
        `Kelvo Flow puts your words where your cursor is by pasting them, and reads the text just before it so they fit (you can turn that off with Context awareness in Settings → Data and Privacy). It reads nothing else on your screen and never touches password fields. Of your keyboard it only notices the ${key} key.`,
      ]],
      action: null,
    },
    {
      id: 'barMissing',
      question: "The Voice Bar isn't showing",
      answer: [
        ['Hold ', b(key), ' in any app: the bar appears at the bottom of the screen, also over apps in full screen.'],
        [
          'Missing in every app? Kelvo Flow needs an ', b('X11'),
          " desktop session to notice the key and to paste. If you're in one and it still doesn't work, quit Kelvo Flow from its icon in the panel and open it again.",
        ],
        [
          "Missing in one app? That app may keep the keyboard to itself, as password boxes and password managers do. Leave that box and try again. Where there's no text box, Kelvo Flow copies your words instead: click in a box and press ",
          b('Ctrl+V'), '.',
        ],
        ['You can drag the bar anywhere and it stays where you put it.'],
      ],
      action: null,
    },
    {
      id: 'hearing',
      question: "Kelvo Flow can't hear me",
      answer: [[
        "Kelvo Flow uses your desktop's default input, chosen in its sound settings; check that a microphone is connected and not muted there. The microphone is on only while you dictate, and your voice is turned into text on this computer.",
      ]],
      action: { id: 'microphone', label: 'Microphone settings' },
    },
    {
      id: 'notPasted',
      question: "My words didn't go into the box",
      answer: [
        ["When Kelvo Flow can't paste, it copies your words instead and the Voice Bar says \u201cCopied · press Ctrl+V\u201d. Click in the box and press ", b('Ctrl+V'), '.'],
        ['Every dictation is also on Home under History, with a Copy button.'],
      ],
      action: null,
    },
    {
      id: 'deleteData',
      question: 'How do I delete my data?',
      answer: [
        ['Your history and smart folders stay only on this computer. Delete your history in Settings → Data and Privacy → Delete history.'],
        ['Each smart folder is also a document in ', b(facts.foldersLocation), '; you can delete those files in your file manager.'],
        ["Settings → Account → Delete my account closes your account on every device and removes that account's notes from this computer."],
        ["The Kelvo Engine doesn't store what you dictate."],
      ],
      action: { id: 'dataPrivacy', label: 'Open Data and Privacy' },
    },
  ];
}

export function helpQuestions(platform: PlatformFacts, facts: HelpFacts): HelpQuestion[] {
  return platform.os === 'linux' ? linuxQuestions(platform.dictationKey, facts) : macQuestions(facts);
}

// Below "The Voice Bar isn't showing" while pastes lately found no text box.
export function missedAppsNote(platform: PlatformFacts): string {
  return platform.os === 'linux'
    ? 'There was no text box Kelvo Flow could find there, so your words were copied: click in a box and press Ctrl+V.'
    : 'There was no text box Kelvo Flow could find there, so your words were copied: click in a box and press ⌘V.';
}

// Write to us.
export function deviceDetailsLabel(platform: PlatformFacts): string {
  return platform.os === 'linux' ? 'Add computer details' : 'Add Mac details';
}

// Shown until `feedback_mac_details` answers.
export function deviceDetailsFallback(platform: PlatformFacts, version: string): string {
  return platform.os === 'linux' ? `Kelvo Flow ${version} · Linux` : `Kelvo Flow ${version} · macOS`;
}

export function feedbackPrivacyLine(platform: PlatformFacts): string {
  const where = platform.os === 'linux' ? 'on this computer' : 'on your Mac';
  return `Your message, and only what you switch on above, goes over an encrypted connection to the Kelvo Flow team. Spoken messages are recognised ${where}.`;
}
