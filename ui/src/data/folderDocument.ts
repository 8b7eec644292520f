// The Markdown copy of a smart folder, written to the documents folder after every change.
import { say, type PlatformFacts } from '../platform/wording';
import { dayMonthTimeText, localDateTimeString, localHourMinute, recordDate, sameLocalDay, type DateLocale } from './dates';
import type { Folder, FolderNote } from './records';

export interface DocumentOptions extends DateLocale {
  now: number;
  magicText?: string | null;
  platform: PlatformFacts;
}

function noteTime(note: FolderNote, now: number, locale: DateLocale): string {
  const at = recordDate(note, now);
  if (at === null) return note.timestamp ?? '';
  if (sameLocalDay(at, now)) return `Today ${localHourMinute(at)}`;
  return dayMonthTimeText(at, locale);
}

function noteLine(note: FolderNote, now: number, locale: DateLocale): string {
  const box = note.completed ? '[x]' : '[ ]';
  const flag = note.priority === 'High' ? '🔥 **[HIGH]** ' : '';
  return `- ${box} ${flag}**${note.polishedText ?? ''}** _(${noteTime(note, now, locale)})_`;
}

export function folderDocument(folder: Folder, options: DocumentOptions): string {
  const { now, magicText, platform } = options;
  const locale: DateLocale = { locale: options.locale };
  const lines = [
    `# 📁 ${folder.name}`,
    `> ${folder.description || 'AI-Organized Voice Folder managed by Kelvo Flow'}`,
    `> **Total Notes:** ${folder.entries.length} • **Last Updated:** ${localDateTimeString(now, locale)}`,
    '',
  ];
  if (magicText) lines.push('## ✨ AI Magic', magicText, '');
  if (folder.entries.length === 0) {
    lines.push(say('emptyFolderDocument', platform, folder.name));
    return lines.join('\n');
  }
  const groups = new Map<string, FolderNote[]>();
  for (const note of folder.entries) {
    const subject = note.subject ?? '';
    const group = groups.get(subject);
    if (group) group.push(note);
    else groups.set(subject, [note]);
  }
  for (const [subject, notes] of groups) {
    lines.push(`## 📌 ${subject} (${notes.length})`);
    for (const note of notes) lines.push(noteLine(note, now, locale));
    lines.push('');
  }
  return lines.join('\n');
}
