// The records the page stores, with the checks that accept them from storage. A check keeps
// the stored object as it is (members it does not know included) when the members it needs
// have the right types.
import { arrayOf, isBool, isRecord, isString, optional } from './storage';

export type Style = 'professional' | 'casual' | 'concise';
export const STYLES: readonly Style[] = ['professional', 'casual', 'concise'];

export interface HistoryRecord {
  id: string;
  timestamp: string;
  rawText: string;
  polishedText: string;
  style: string;
  appName: string;
  latencyMs: number;
  folderRouted?: string;
  createdAt: string;
  durationSec?: number;
}

export interface NoteWhen {
  date: string;
  time: string;
  text: string;
}

export interface FolderNote {
  id: string;
  timestamp: string;
  createdAt: string;
  editedAt?: string;
  rawText: string;
  polishedText: string;
  subject: string;
  priority: 'High' | 'Normal';
  completed: boolean;
  appName?: string;
  pinned?: boolean;
  remindOff?: boolean;
  when?: NoteWhen;
  tags?: string[];
  people?: string[];
  remindAt?: string;
  syncId?: string;
}

export interface Folder {
  id: string;
  name: string;
  description: string;
  createdAt: string;
  entries: FolderNote[];
  pinned?: boolean;
  sync?: boolean;
  syncId?: string;
}

export interface Draft {
  id: string;
  title: string;
  text: string;
  updatedAt: string;
}

export interface QuickPhrase {
  id: string;
  trigger: string;
  expansion: string;
}

export interface RewriteMode {
  id: string;
  name: string;
  description: string;
  instructions: string;
  baseStyle: Style;
  builtIn: boolean;
}

export interface MagicRef {
  folder: string;
  entry: string;
}

export interface MagicResult {
  id?: number;
  scope: string;
  period: 'today' | 'week' | 'all' | 'shown';
  instruction: string;
  text: string;
  noteCount: number;
  timestamp: number;
  refs: MagicRef[];
  local?: boolean;
  filter?: string;
  movedAt?: number;
}

export interface Profile {
  firstName: string;
  lastName: string;
  email: string;
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isStringArray = (v: unknown) => Array.isArray(v) && v.every(isString);

function fits<T>(value: unknown, members: Record<string, (v: unknown) => boolean>): T | undefined {
  if (!isRecord(value)) return undefined;
  for (const [key, check] of Object.entries(members)) if (!check(value[key])) return undefined;
  return value as T;
}

export const TAGS = ['person', 'money', 'deadline', 'meeting', 'call', 'task', 'idea', 'decision', 'question', 'follow_up'];

export function checkWhen(v: unknown): NoteWhen | undefined {
  return fits<NoteWhen>(v, {
    date: (d) => isString(d) && /^\d{4}-\d{2}-\d{2}$/.test(d),
    time: (t) => isString(t) && (t === '' || /^\d{2}:\d{2}$/.test(t)),
    text: isString,
  });
}

export function checkNote(v: unknown): FolderNote | undefined {
  return fits<FolderNote>(v, {
    id: isString,
    timestamp: (t) => optional(t, isString),
    createdAt: (t) => optional(t, isString),
    rawText: (t) => optional(t, isString),
    polishedText: (t) => optional(t, isString),
    subject: (t) => optional(t, isString),
    priority: (t) => optional(t, isString),
    completed: (t) => optional(t, isBool),
    appName: (t) => optional(t, isString),
    when: (t) => optional(t, (w) => checkWhen(w) !== undefined),
    tags: (t) => optional(t, isStringArray),
    people: (t) => optional(t, isStringArray),
  });
}

const checkNotes = arrayOf(checkNote);

export function checkFolder(v: unknown): Folder | undefined {
  const folder = fits<Folder>(v, {
    id: isString,
    name: isString,
    description: (d) => optional(d, isString),
    createdAt: (d) => optional(d, isString),
    entries: (e) => optional(e, Array.isArray),
  });
  if (!folder) return undefined;
  // Notes that do not fit are dropped one by one, never the folder.
  return { ...folder, description: folder.description ?? '', createdAt: folder.createdAt ?? '', entries: checkNotes(folder.entries ?? []) ?? [] };
}

export function checkHistoryRecord(v: unknown): HistoryRecord | undefined {
  return fits<HistoryRecord>(v, {
    id: isString,
    rawText: isString,
    polishedText: isString,
    timestamp: (t) => optional(t, isString),
    style: (t) => optional(t, isString),
    appName: (t) => optional(t, isString),
    latencyMs: (t) => optional(t, isNumber),
    createdAt: (t) => optional(t, isString),
    durationSec: (t) => optional(t, isNumber),
    folderRouted: (t) => optional(t, isString),
  });
}

export function checkDraft(v: unknown): Draft | undefined {
  return fits<Draft>(v, { id: isString, title: isString, text: isString, updatedAt: isString });
}

export function checkPhrase(v: unknown): QuickPhrase | undefined {
  return fits<QuickPhrase>(v, { id: isString, trigger: isString, expansion: isString });
}

export function checkMode(v: unknown): RewriteMode | undefined {
  return fits<RewriteMode>(v, {
    id: isString,
    name: isString,
    description: isString,
    instructions: isString,
    baseStyle: (s) => (STYLES as readonly unknown[]).includes(s),
  });
}

export function checkMagicResult(v: unknown): MagicResult | undefined {
  return fits<MagicResult>(v, {
    scope: isString,
    period: (p) => p === 'today' || p === 'week' || p === 'all' || p === 'shown',
    instruction: isString,
    text: isString,
    noteCount: isNumber,
    timestamp: isNumber,
    refs: (r) => Array.isArray(r) && r.every((x) => isRecord(x) && isString(x.folder) && isString(x.entry)),
  });
}

export function checkProfile(v: unknown): Profile | undefined {
  if (!isRecord(v)) return undefined;
  const text = (x: unknown) => (isString(x) ? x : '');
  return { firstName: text(v.firstName), lastName: text(v.lastName), email: text(v.email) };
}
