// The sidebar's screens in order, with their labels, and the titles of screens shown bare.
import type { ScreenId } from './mainState';

export type SidebarScreen = Exclude<ScreenId, 'help' | 'settings'>;

export const SIDEBAR_SCREENS: ReadonlyArray<{ id: SidebarScreen; label: string }> = [
  { id: 'dictation', label: 'Home' },
  { id: 'notetaker', label: 'Folders' },
  { id: 'insights', label: 'Stats' },
  { id: 'dictionary', label: 'Vocabulary' },
  { id: 'snippets', label: 'Quick Phrases' },
  { id: 'style', label: 'Writing Style' },
  { id: 'transforms', label: 'Rewrite Modes' },
  { id: 'scratchpad', label: 'Drafts' },
];

export function screenLabel(id: ScreenId): string {
  if (id === 'help') return 'Help';
  if (id === 'settings') return 'Settings';
  return SIDEBAR_SCREENS.find((s) => s.id === id)?.label ?? '';
}

// The Folders item's badge: the number of folders, when there is at least one.
export function foldersBadge(count: number): string | null {
  return count > 0 ? String(count) : null;
}

// The Settings dialog's navigation: two groups of sections, in order.
export const SETTINGS_GROUPS: ReadonlyArray<{ heading: string; sections: ReadonlyArray<{ id: string; title: string }> }> = [
  {
    heading: 'SETTINGS',
    sections: [
      { id: 'general', title: 'General' },
      { id: 'system', title: 'System' },
      { id: 'ai', title: 'Kelvo Engine' },
      { id: 'notetaker', title: 'Folders' },
      { id: 'vibe', title: 'Coding apps' },
    ],
  },
  {
    heading: 'ACCOUNT',
    sections: [
      { id: 'account', title: 'Account' },
      { id: 'privacy', title: 'Data and Privacy' },
    ],
  },
];

// A section nobody knows (or none) opens General.
export function settingsSection(id: string | null): { id: string; title: string } {
  for (const group of SETTINGS_GROUPS) {
    const found = group.sections.find((s) => s.id === id);
    if (found) return found;
  }
  return SETTINGS_GROUPS[0].sections[0];
}
