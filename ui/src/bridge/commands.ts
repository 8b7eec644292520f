// Every command the page may call, with its arguments and its answer, and a typed invoke.
// The argument keys must match the core's command table exactly (commands.test.ts checks).
import type { FieldContext } from '../text/appKind';
import { invoke as invokeUntyped } from './index';

export interface AppContextRecord {
  app_name: string;
  bundle_id: string;
  before_text: string;
}

// The focused field's answer: what the text rules read of it, and the accessibility details.
export interface FieldContextRecord extends FieldContext {
  ax: unknown;
}

export interface SystemStatus {
  input_monitoring: boolean;
  accessibility: boolean;
  secure_input_app: string | null;
}

export type PermissionState = 'allowed' | 'denied' | 'not_asked';

// The core measures accessibility, input monitoring and the fn key's dictation use as yes or no;
// the microphone and speech as the system's three-way status.
export interface PermissionReport {
  accessibility: boolean;
  input_monitoring: boolean;
  microphone: PermissionState;
  speech: PermissionState;
  dictation_on_fn: boolean;
}

export interface AccountStatus {
  signed_in: boolean;
  email: string;
  user_id: string;
  first_name: string;
  last_name: string;
}

export interface UpdateState {
  phase: string;
  version: string | null;
  progress: number | null;
  error: string | null;
  checked_at: number | null;
}

export interface PolishResult {
  text: string;
  folder_action: string;
  folder_name: string;
  folder_content: string;
  engine: string;
  warning: string | null;
  tags: string[];
  people: string[];
  when: Record<string, unknown> | null;
}

export interface PlatformInfo {
  os: 'linux' | 'macos';
  dictation_key: string;
}

export interface ReminderItem {
  id: string;
  title: string;
  body: string;
  // Milliseconds since the epoch.
  at: number;
}

type None = Record<never, never>;
type Cmd<A, R> = { args: A; answer: R };

export interface Commands {
  get_active_app_context: Cmd<None, AppContextRecord>;
  focused_text_field: Cmd<{ bundleId: string }, FieldContextRecord>;
  inject_text_into_active_app: Cmd<{ text: string; targetApp?: string | null; targetBundleId?: string | null }, boolean>;
  copy_to_clipboard: Cmd<{ text: string }, boolean>;
  share_text: Cmd<{ text: string; x: number; y: number; width: number; height: number }, null>;
  start_native_recording: Cmd<None, null>;
  stop_native_recording_and_transcribe: Cmd<{ prompt?: string | null }, string>;
  transcribe_live_partial: Cmd<{ prompt?: string | null }, string>;
  set_speech_hints: Cmd<{ words: string[] }, null>;
  main_wants_level: Cmd<{ on: boolean }, null>;
  voice_state: Cmd<{ phase: string; run: number; limitSecs?: number | null }, null>;
  stop_listening_now: Cmd<{ reason?: string | null }, null>;
  system_watch: Cmd<None, SystemStatus>;
  bar_press: Cmd<{ assistant: boolean }, null>;
  bar_hold: Cmd<None, null>;
  bar_release: Cmd<None, null>;
  bar_drag_start: Cmd<None, null>;
  set_bar_hit_rects: Cmd<{ rects: Array<[number, number, number, number]> }, null>;
  toggle_floating_pill: Cmd<{ pillMode: boolean }, null>;
  trigger_pill_action: Cmd<{ action: string }, null>;
  set_idle_bar_enabled: Cmd<{ enabled: boolean }, null>;
  check_accessibility: Cmd<{ prompt: boolean }, boolean>;
  permission_status: Cmd<{ request: boolean }, PermissionReport>;
  request_permission: Cmd<{ kind: string }, PermissionReport>;
  request_microphone: Cmd<None, null>;
  open_privacy_settings: Cmd<{ pane: string }, null>;
  open_accessibility_settings: Cmd<None, null>;
  open_sound_settings: Cmd<None, null>;
  open_macos_keyboard_settings: Cmd<None, null>;
  fix_macos_fn_key: Cmd<None, null>;
  set_launch_at_login: Cmd<{ enabled: boolean }, null>;
  play_dictation_sound: Cmd<{ kind: string }, null>;
  debug_log: Cmd<{ message: string }, null>;
  platform_info: Cmd<None, PlatformInfo>;
  open_link: Cmd<{ url: string }, null>;
  feedback_mac_details: Cmd<None, string>;
  kelvo_status: Cmd<None, boolean>;
  kelvo_prewarm: Cmd<None, null>;
  kelvo_sync_ready: Cmd<None, boolean>;
  kelvo_folder_ai_ready: Cmd<None, boolean>;
  kelvo_polish: Cmd<{
    transcript: string;
    style: string;
    mode: string;
    appPackage: string;
    appLabel: string;
    appKind: string;
    fieldHint: string;
    beforeText: string;
    vocabulary: string[];
    folders: string[];
    instructions?: string | null;
    tags?: boolean | null;
    now?: string | null;
  }, PolishResult>;
  kelvo_organise: Cmd<{ instruction: string; today: string; scope: string; notes: unknown[] }, string>;
  kelvo_folder_ai: Cmd<{ task: string; request: unknown }, unknown>;
  kelvo_sync_push: Cmd<{ changes: unknown[] }, unknown>;
  kelvo_sync_changes: Cmd<{ since?: string | null }, unknown>;
  kelvo_sync_erase: Cmd<None, unknown>;
  kelvo_feedback: Cmd<{
    kind: string;
    message: string;
    contact: string;
    macDetails: boolean;
    locale: string;
    attachment?: string | null;
  }, string>;
  legal_page: Cmd<{ page: string }, string>;
  account_send_code: Cmd<{ email: string }, unknown>;
  account_verify_code: Cmd<{ email: string; code: string }, AccountStatus>;
  account_google_sign_in: Cmd<None, AccountStatus>;
  account_google_cancel: Cmd<None, null>;
  account_status: Cmd<None, AccountStatus>;
  account_sign_out: Cmd<None, unknown>;
  account_me: Cmd<None, unknown>;
  account_set_name: Cmd<{ firstName: string; lastName: string }, unknown>;
  account_email_preferences: Cmd<{ tips: boolean }, unknown>;
  account_delete: Cmd<None, unknown>;
  save_smart_folder_doc: Cmd<{ folderName: string; markdownContent: string; space: string | null }, string>;
  open_smart_folder_in_finder: Cmd<{ folderName: string | null; space: string | null }, string>;
  rename_smart_folder_doc: Cmd<{ oldName: string; newName: string; space: string | null }, null>;
  trash_smart_folder_doc: Cmd<{ folderName: string; space: string | null }, null>;
  reminders_sync: Cmd<{ items: ReminderItem[] }, number>;
  reminders_status: Cmd<None, string>;
  reminders_ask: Cmd<None, string>;
  reminders_take_opened: Cmd<None, string | null>;
  reminders_open_settings: Cmd<None, null>;
  update_check: Cmd<None, unknown>;
  update_state: Cmd<None, UpdateState>;
  update_restart: Cmd<None, unknown>;
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]['args'];
export type AnswerOf<C extends CommandName> = Commands[C]['answer'];

// The argument keys of every command, at run time; the type below keeps them equal to the map.
export const COMMAND_ARG_KEYS = {
  get_active_app_context: [],
  focused_text_field: ['bundleId'],
  inject_text_into_active_app: ['text', 'targetApp', 'targetBundleId'],
  copy_to_clipboard: ['text'],
  share_text: ['text', 'x', 'y', 'width', 'height'],
  start_native_recording: [],
  stop_native_recording_and_transcribe: ['prompt'],
  transcribe_live_partial: ['prompt'],
  set_speech_hints: ['words'],
  main_wants_level: ['on'],
  voice_state: ['phase', 'run', 'limitSecs'],
  stop_listening_now: ['reason'],
  system_watch: [],
  bar_press: ['assistant'],
  bar_hold: [],
  bar_release: [],
  bar_drag_start: [],
  set_bar_hit_rects: ['rects'],
  toggle_floating_pill: ['pillMode'],
  trigger_pill_action: ['action'],
  set_idle_bar_enabled: ['enabled'],
  check_accessibility: ['prompt'],
  permission_status: ['request'],
  request_permission: ['kind'],
  request_microphone: [],
  open_privacy_settings: ['pane'],
  open_accessibility_settings: [],
  open_sound_settings: [],
  open_macos_keyboard_settings: [],
  fix_macos_fn_key: [],
  set_launch_at_login: ['enabled'],
  play_dictation_sound: ['kind'],
  debug_log: ['message'],
  platform_info: [],
  open_link: ['url'],
  feedback_mac_details: [],
  kelvo_status: [],
  kelvo_prewarm: [],
  kelvo_sync_ready: [],
  kelvo_folder_ai_ready: [],
  kelvo_polish: ['transcript', 'style', 'mode', 'appPackage', 'appLabel', 'appKind', 'fieldHint', 'beforeText',
    'vocabulary', 'folders', 'instructions', 'tags', 'now'],
  kelvo_organise: ['instruction', 'today', 'scope', 'notes'],
  kelvo_folder_ai: ['task', 'request'],
  kelvo_sync_push: ['changes'],
  kelvo_sync_changes: ['since'],
  kelvo_sync_erase: [],
  kelvo_feedback: ['kind', 'message', 'contact', 'macDetails', 'locale', 'attachment'],
  legal_page: ['page'],
  account_send_code: ['email'],
  account_verify_code: ['email', 'code'],
  account_google_sign_in: [],
  account_google_cancel: [],
  account_status: [],
  account_sign_out: [],
  account_me: [],
  account_set_name: ['firstName', 'lastName'],
  account_email_preferences: ['tips'],
  account_delete: [],
  save_smart_folder_doc: ['folderName', 'markdownContent', 'space'],
  open_smart_folder_in_finder: ['folderName', 'space'],
  rename_smart_folder_doc: ['oldName', 'newName', 'space'],
  trash_smart_folder_doc: ['folderName', 'space'],
  reminders_sync: ['items'],
  reminders_status: [],
  reminders_ask: [],
  reminders_take_opened: [],
  reminders_open_settings: [],
  update_check: [],
  update_state: [],
  update_restart: [],
} as const satisfies { [C in CommandName]: ReadonlyArray<keyof ArgsOf<C>> };

// Fails to compile when a command's listed keys miss one of its typed arguments.
type MissingKeys = {
  [C in CommandName]: Exclude<keyof ArgsOf<C>, (typeof COMMAND_ARG_KEYS)[C][number]>;
}[CommandName];
const everyKeyListed: [MissingKeys] extends [never] ? true : MissingKeys = true;
void everyKeyListed;

export type Invoke = <C extends CommandName>(cmd: C, args: ArgsOf<C>) => Promise<AnswerOf<C>>;

// The typed call over the bridge. Rejections are the core's error text.
export const invokeCommand: Invoke = (cmd, args) => invokeUntyped(cmd, args as Record<string, unknown>);
