// Storage key names. Account-scoped keys are stored as "{key}@{space id}" while signed in.

export const KEYS = {
  history: 'wf_history',
  folders: 'wf_smart_folders_v1',
  vocabulary: 'wf_vocabulary',
  snippets: 'wf_snippets',
  drafts: 'kelvo_notes',
  transforms: 'kelvo_transforms',
  profile: 'kelvo_profile',
  accountMe: 'kelvo_account_me',
  magicResults: 'kelvo_magic_results',
  magicHistory: 'kelvo_magic_history',
  sync: 'kelvo_sync',
  storeHistory: 'kelvo_store_history',
  contextAwareness: 'kelvo_context_awareness',
  sounds: 'kelvo_sounds',
  launchAtLogin: 'kelvo_launch_at_login',
  showIdleBar: 'kelvo_show_idle_bar',
  barFolders: 'kelvo_bar_folders',
  barWatchMute: 'kelvo_bar_watch_mute',
  hotkey: 'wf_hotkey',
  polishStyle: 'wf_polish_style_v2',
  aiPolish: 'kelvo_ai_polish',
  autoTransform: 'kelvo_auto_transform',
  styleByCategory: 'kelvo_style_by_category',
  syncLive: 'kelvo_sync_live',
  syncExplained: 'kelvo_sync_explained',
  dismissedBanner: 'kelvo_dismissed_dictation_banner',
  folderAiAvailable: 'kelvo_folder_ai_available',
  whatsNewSeen: 'kelvo_whats_new_seen',
  welcomeDone: 'kelvo_welcome_done',
  welcomeStep: 'kelvo_welcome_step',
  spaceChoice: 'kelvo_space_choice',
  reopenSettings: 'kelvo_reopen_settings',
} as const;

export const SCOPED_KEYS: readonly string[] = [
  KEYS.history, KEYS.folders, KEYS.vocabulary, KEYS.snippets, KEYS.drafts, KEYS.transforms, KEYS.profile,
  KEYS.accountMe, KEYS.magicResults, KEYS.magicHistory, KEYS.sync,
];

export function scopedKey(key: string, spaceId: string): string {
  return spaceId ? `${key}@${spaceId}` : key;
}

export function spaceChoiceKey(spaceId: string): string {
  return `${KEYS.spaceChoice}@${spaceId}`;
}
