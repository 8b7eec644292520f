// The folder page's filter: which notes pass, and when a filter counts as active.
import { fold } from './fold';
import { noteSearchText, type NoteView } from './noteViews';

export type Status = 'all' | 'open' | 'done';

export interface NoteFilter {
  day: string | null;
  from: string | null;
  to: string | null;
  text: string;
  status: Status;
  // null: any application; '': notes with none; else that name.
  app: string | null;
  pinned: boolean;
  tag: string | null;
}

export const FILTER_TEXT_MAX = 100;

export const NO_FILTER: NoteFilter = Object.freeze({ day: null, from: null, to: null, text: '', status: 'all', app: null, pinned: false, tag: null }) as NoteFilter;

export function filterActive(f: NoteFilter): boolean {
  return Boolean(f.day || f.from || f.to || f.status !== 'all' || f.app !== null || f.pinned || f.tag || f.text.trim());
}

export function tagKey(tag: string): string {
  return fold(tag.trim().replace(/^#/, ''));
}

export function searchWords(text: string): string[] {
  return fold(text.slice(0, FILTER_TEXT_MAX)).split(/\s+/).filter(Boolean);
}

function matchesWords(view: NoteView, words: readonly string[]): boolean {
  if (words.length === 0) return true;
  const hay = view.inferred ? `${noteSearchText(view.entry)}\n${fold(view.app)}` : noteSearchText(view.entry);
  return words.every((w) => hay.includes(w));
}

function inRange(view: NoteView, from: string, to: string): boolean {
  return view.day !== null && view.day >= from && view.day <= to;
}

export function passes(view: NoteView, folderId: string, f: NoteFilter, words = searchWords(f.text)): boolean {
  if (view.folderId !== folderId) return false;
  if (f.day) {
    if (!inRange(view, f.day, f.day)) return false;
  } else if (f.from || f.to) {
    if (!inRange(view, f.from ?? '0000-00-00', f.to ?? '9999-99-99')) return false;
  }
  if (f.status === 'open' && view.entry.completed) return false;
  if (f.status === 'done' && !view.entry.completed) return false;
  if (f.app !== null && view.app !== f.app) return false;
  if (f.pinned && !view.entry.pinned) return false;
  if (f.tag && !(view.entry.tags ?? []).some((t) => tagKey(t) === tagKey(f.tag as string))) return false;
  return matchesWords(view, words);
}

export function filterNotes(views: readonly NoteView[], folderId: string, f: NoteFilter): NoteView[] {
  const words = searchWords(f.text);
  return views.filter((v) => passes(v, folderId, f, words));
}

// Tapping a day sets it; tapping the same day again clears it. A day replaces a week range.
export function toggleDay(f: NoteFilter, day: string): NoteFilter {
  return f.day === day ? { ...f, day: null } : { ...f, day, from: null, to: null };
}

export function toggleWeek(f: NoteFilter, week: { from: string; to: string }): NoteFilter {
  const on = f.from === week.from && f.to === week.to;
  return on ? { ...f, from: null, to: null } : { ...f, day: null, from: week.from, to: week.to };
}

export function toggleStatus(f: NoteFilter, status: Exclude<Status, 'all'>): NoteFilter {
  return { ...f, status: f.status === status ? 'all' : status };
}

export interface MenuOption {
  value: string;
  label: string;
}

// Applications of the folder's notes, most notes first, then by name.
export function appOptions(notes: readonly NoteView[]): MenuOption[] {
  const counts = new Map<string, number>();
  for (const v of notes) counts.set(v.app, (counts.get(v.app) ?? 0) + 1);
  return [...counts]
    .sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]))
    .map(([app, n]) => ({ value: app, label: `${app || 'No app'} · ${n}` }));
}

// The application menu shows when more than one application occurs or a choice is set.
export function showsAppMenu(notes: readonly NoteView[], f: NoteFilter): boolean {
  return f.app !== null || new Set(notes.map((v) => v.app)).size > 1;
}

export const tagLabel = (tag: string) => `#${tag.replace(/_/g, '-')}`;

export function tagOptions(notes: readonly NoteView[]): MenuOption[] {
  const counts = new Map<string, number>();
  for (const v of notes) for (const t of new Set(v.entry.tags ?? [])) counts.set(t, (counts.get(t) ?? 0) + 1);
  return [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).map(([t, n]) => ({ value: t, label: `${tagLabel(t)} · ${n}` }));
}
