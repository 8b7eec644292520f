// What each welcome step shows and what its buttons do, in both wordings. On macOS every text
// reads as the product's macOS wording; on Linux the same step names the key the user holds and
// the desktop, and the speech and Apple Dictation steps are not shown (see steps.ts). Both
// wordings side by side, so they are read together.
import type { PermissionReport } from '../bridge/commands';
import type { PlatformFacts } from '../platform/wording';
import type { SetupFacts, WelcomeStepId } from './steps';
import { conditionHolds, isPermissionStep } from './steps';

// A run of text, a key to hold, a name as it appears on a button or in a list, or bold text.
export type Segment = string | { key: string } | { chip: string } | { bold: string };
export type Paragraph = Segment[];

export type PermissionKind = 'microphone' | 'speech' | 'accessibility' | 'input_monitoring';

export type StepAction =
  | { kind: 'next' }
  | { kind: 'finish' }
  // `request_permission`, then the pane 600 ms later when one is named.
  | { kind: 'allow'; permission: PermissionKind; pane: string | null }
  | { kind: 'pane'; pane: string }
  | { kind: 'keyboard' };

export interface StepView {
  rail: string;
  title: string[];
  lead: Paragraph;
  body: Paragraph[];
  // Numbered instructions under the body.
  steps: Paragraph[];
  // "Skip for now", "Not now", or none.
  skip: string | null;
  primary: { label: string; action: StepAction } | null;
}

const key = (k: string): Segment => ({ key: k });
const chip = (text: string): Segment => ({ chip: text });
const bold = (text: string): Segment => ({ bold: text });

const NEXT: StepAction = { kind: 'next' };
const cont = { label: 'Continue', action: NEXT };

export function railLabel(id: WelcomeStepId, platform: PlatformFacts): string {
  switch (id) {
    case 'welcome':
      return 'Welcome';
    case 'account':
      return 'Sign in';
    case 'microphone':
      return 'Microphone';
    case 'speech':
      return 'Speech recognition';
    case 'accessibility':
      return 'Pasting';
    case 'input':
      return platform.os === 'linux' ? `The ${platform.dictationKey} key` : 'The fn key';
    case 'dictation':
      return 'Apple Dictation';
    case 'try':
      return 'Try it';
  }
}

export interface StepContext extends SetupFacts {
  email: string;
}

type Content = Omit<StepView, 'rail' | 'skip' | 'steps'> & { steps?: Paragraph[]; skip?: string | null };

export function stepView(id: WelcomeStepId, ctx: StepContext, platform: PlatformFacts): StepView {
  const content = platform.os === 'linux' ? linuxStep(id, ctx, platform.dictationKey) : macStep(id, ctx);
  const done = conditionHolds(id, ctx);
  let skip: string | null = isPermissionStep(id) && !done ? 'Skip for now' : null;
  if (id === 'account' && !ctx.signedIn) skip = 'Not now';
  return { ...content, rail: railLabel(id, platform), steps: content.steps ?? [], skip: content.skip === undefined ? skip : content.skip };
}

const SETUP_NOTE = 'A few quick steps: sign in, let Kelvo Flow hear you and paste for you, then try it once. Skip anything and come back to it later from Settings.';
const ACCOUNT_LEAD = 'Signed in, your notes, folders and name follow you to your other devices. You can also do this later, in Settings.';
const TRY_EXAMPLE = '“hi Sam can we move our call to Thursday afternoon thanks”';

function welcomeStep(k: string): Content {
  return {
    title: ['Speak anywhere.', 'Send it polished.'],
    lead: ['Hold ', key(k), ' in any app and talk. Kelvo Flow writes it properly, in the language you speak, and puts it where your cursor is.'],
    body: [[SETUP_NOTE]],
    primary: { label: 'Get started', action: NEXT },
  };
}

function accountStep(ctx: StepContext): Content {
  return {
    title: ['Sign in'],
    lead: [ACCOUNT_LEAD],
    body: ctx.signedIn ? [['Signed in as ', bold(ctx.email)]] : [],
    primary: ctx.signedIn ? cont : null,
  };
}

function tryStep(k: string): Content {
  return {
    title: ['Try it'],
    lead: ['Hold ', key(k), ', say a sentence and let go. Or press ', chip('Try it here'), ' and talk.'],
    body: [],
    primary: { label: 'Start using Kelvo Flow', action: { kind: 'finish' } },
    skip: null,
  };
}

type MicState = PermissionReport['microphone'] | undefined;

function macStep(id: WelcomeStepId, ctx: StepContext): Content {
  const p = ctx.permissions;
  const asksNext: Paragraph = ['macOS asks you next. Choose ', chip('Allow'), '.'];
  switch (id) {
    case 'welcome':
      return welcomeStep('fn');
    case 'account':
      return accountStep(ctx);
    case 'microphone': {
      const mic: MicState = p?.microphone;
      return {
        title: ['Allow the microphone'],
        lead: ['Kelvo Flow listens only while you hold fn or press the Voice Bar. Your speech becomes text on this Mac, and the audio never leaves it.'],
        body: [
          mic === 'allowed'
            ? ['The microphone is allowed']
            : mic === 'denied'
              ? ['The microphone is turned off for Kelvo Flow. Open Settings and turn on ', chip('Kelvo Flow'), ' under Privacy & Security → Microphone.']
              : asksNext,
        ],
        primary:
          mic === 'allowed'
            ? cont
            : mic === 'denied'
              ? { label: 'Open Settings', action: { kind: 'pane', pane: 'Microphone' } }
              : { label: 'Allow microphone', action: { kind: 'allow', permission: 'microphone', pane: null } },
      };
    }
    case 'speech': {
      const speech: MicState = p?.speech;
      return {
        title: ['Allow speech recognition'],
        lead: ['So English dictation is ready the moment you let go of fn. macOS calls this Speech Recognition. It runs on this Mac only: nothing you say is sent to Apple.'],
        body: [
          speech === 'allowed'
            ? ['Speech recognition is allowed']
            : speech === 'denied'
              ? [
                  'Speech recognition is turned off for Kelvo Flow. Dictation still works, a little slower. To turn it on, open Settings and turn on ',
                  chip('Kelvo Flow'),
                  ' under Privacy & Security → Speech Recognition.',
                ]
              : asksNext,
        ],
        primary:
          speech === 'allowed'
            ? cont
            : speech === 'denied'
              ? { label: 'Open Settings', action: { kind: 'pane', pane: 'SpeechRecognition' } }
              : { label: 'Allow speech recognition', action: { kind: 'allow', permission: 'speech', pane: null } },
      };
    }
    case 'accessibility': {
      const allowed = p?.accessibility === true;
      return {
        title: ['Allow pasting'],
        lead: ['So Kelvo Flow can put your words where your cursor is, in any app. macOS calls this Accessibility.'],
        body: allowed ? [['Pasting is allowed']] : [],
        steps: allowed
          ? []
          : [
              ['Click the button below. System Settings opens at ', chip('Accessibility'), '.'],
              ['Turn on ', chip('Kelvo Flow'), ' in the list. macOS may ask for your password.'],
              ['Come back here. This page sees the change by itself.'],
            ],
        primary: allowed ? cont : { label: 'Allow pasting', action: { kind: 'allow', permission: 'accessibility', pane: 'Accessibility' } },
      };
    }
    case 'input': {
      const allowed = p?.input_monitoring === true;
      return {
        title: ['Allow the fn key in other apps'],
        lead: ['So Kelvo Flow notices when you hold fn while another app is in front. macOS calls this Input Monitoring.'],
        body: allowed ? [['The fn key works in every app']] : [['If macOS offers to ', chip('Quit & Reopen'), ' Kelvo Flow, choose it. Setup carries on from this step.']],
        steps: allowed
          ? []
          : [
              ['Click the button below. System Settings opens at ', chip('Input Monitoring'), '.'],
              ['Turn on ', chip('Kelvo Flow'), ' in the list. macOS may ask for your password.'],
              ['Come back here. This page sees the change by itself.'],
            ],
        primary: allowed ? cont : { label: 'Allow the fn key', action: { kind: 'allow', permission: 'input_monitoring', pane: 'ListenEvent' } },
      };
    }
    case 'dictation': {
      const onFn = p !== null && p.dictation_on_fn === true;
      return {
        title: ['Keep fn for Kelvo Flow'],
        lead: ["Apple's own Dictation can also start from fn. Then it types its words over Kelvo Flow's, so it needs another shortcut."],
        body: p === null || onFn ? [] : [["Apple Dictation isn't using fn. Nothing to change."]],
        steps: onFn
          ? [
              ['Click the button below. System Settings opens at Keyboard.'],
              ['Under ', bold('Dictation'), ', set ', bold('Shortcut'), ' to anything but fn, or turn Dictation off.'],
              ['Come back here.'],
            ]
          : [],
        primary: onFn ? { label: 'Open Keyboard settings', action: { kind: 'keyboard' } } : cont,
      };
    }
    case 'try':
      return tryStep('fn');
  }
}

// The microphone opens through the sound server; pasting and reading the key go through X11,
// which a Wayland session does not let an application do for others.
function linuxStep(id: WelcomeStepId, ctx: StepContext, k: string): Content {
  const p = ctx.permissions;
  const x11Session = 'Kelvo Flow works through X11: on the login screen, choose an X11 (Xorg) session, sign in, and come back here.';
  switch (id) {
    case 'welcome':
      return welcomeStep(k);
    case 'account':
      return accountStep(ctx);
    case 'microphone': {
      const mic: MicState = p?.microphone;
      return {
        title: ['Allow the microphone'],
        lead: ['Kelvo Flow listens only while you hold ', key(k), ' or press the Voice Bar. Your speech becomes text on this computer, and the audio never leaves it.'],
        body: [
          mic === 'allowed'
            ? ['The microphone is allowed']
            : mic === 'denied'
              ? ["Kelvo Flow can't open a microphone. Check that one is connected and chosen as the input in your desktop's sound settings."]
              : ['Kelvo Flow tries the microphone next. Choose ', chip('Allow microphone'), '.'],
        ],
        primary:
          mic === 'allowed'
            ? cont
            : mic === 'denied'
              ? { label: 'Open Settings', action: { kind: 'pane', pane: 'Microphone' } }
              : { label: 'Allow microphone', action: { kind: 'allow', permission: 'microphone', pane: null } },
      };
    }
    case 'accessibility': {
      const allowed = p?.accessibility === true;
      return {
        title: ['Allow pasting'],
        lead: ['So Kelvo Flow can put your words where your cursor is, in any app.'],
        body: allowed
          ? [['Pasting is allowed']]
          : [["This desktop session doesn't let Kelvo Flow type into other apps."], [x11Session], ['Until then your words are copied: click in a box and press ', key('Ctrl+V'), '.']],
        primary: allowed ? cont : { label: 'Check again', action: { kind: 'allow', permission: 'accessibility', pane: null } },
      };
    }
    case 'input': {
      const allowed = p?.input_monitoring === true;
      return {
        title: [`Allow the ${k} key in other apps`],
        lead: ['So Kelvo Flow notices when you hold ', key(k), ' while another app is in front.'],
        body: allowed
          ? [[`The ${k} key works in every app`]]
          : [[`This desktop session doesn't pass keys to Kelvo Flow, so ${k} only works while Kelvo Flow is in front.`], [x11Session]],
        primary: allowed ? cont : { label: 'Check again', action: { kind: 'allow', permission: 'input_monitoring', pane: null } },
      };
    }
    case 'try':
      return tryStep(k);
    // Not shown on Linux; kept answerable so a stale step never breaks the page.
    case 'speech':
    case 'dictation':
      return { title: [], lead: [], body: [], primary: cont };
  }
}

export { TRY_EXAMPLE };
