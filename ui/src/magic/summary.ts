// The basic summary made on this computer when the Kelvo Engine gives no answer.
import type { NoteView } from '../folders/noteViews';
import { noteText } from './select';

export function localSummary(selected: readonly NoteView[], allFolders: boolean): string {
  const groups = new Map<string, { view: NoteView; number: number }[]>();
  selected.forEach((view, i) => {
    const name = allFolders ? view.folderName : view.entry.subject || 'Notes';
    const group = groups.get(name) ?? [];
    group.push({ view, number: i + 1 });
    groups.set(name, group);
  });
  const rank = ({ view }: { view: NoteView }) => (view.entry.completed ? 2 : view.entry.priority === 'High' ? 0 : 1);
  return [...groups]
    .map(([name, items]) => {
      const lines = [...items]
        .sort((a, b) => rank(a) - rank(b))
        .map(({ view, number }) => {
          const { completed, priority } = view.entry;
          const urgent = !completed && priority === 'High' ? '**Urgent:** ' : '';
          return `- [${completed ? 'x' : ' '}] ${urgent}${noteText(view).replace(/\s+/g, ' ').trim()} (#${number})`;
        });
      return `## ${name}\n${lines.join('\n')}`;
    })
    .join('\n\n');
}
