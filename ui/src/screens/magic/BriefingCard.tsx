// The weekly briefing card: summary, decisions, open tasks, people and deadlines with their notes.
import type { BriefingItem } from '../../magic/briefing';
import { canSchedule } from '../../magic/briefing';
import type { BriefingSection, FolderAi, FolderAiResult } from '../../magic/folderAi';
import { noteCountText } from '../../magic/select';
import { Orb } from '../../orb/Orb';

function showNote(noteId: string) {
  const row = Array.from(document.querySelectorAll<HTMLElement>('[data-note-id]')).find((el) => el.dataset.noteId === noteId);
  row?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
}

const upperFirst = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

interface Props {
  ai: FolderAi;
  folderId: string;
  result: Extract<FolderAiResult, { kind: 'briefing' }>;
}

export function BriefingCard({ ai, folderId, result }: Props) {
  const { briefing } = result;
  const refs = (item: BriefingItem) =>
    item.refs.map((n) => {
      const note = result.notes[n];
      return note ? (
        <button key={n} type="button" className="ask-card__ref" aria-label={`Show note ${n}`} title={`Note ${n}`} onClick={() => showNote(note.noteId)}>
          {n}
        </button>
      ) : null;
    });
  const section = (title: string, list: BriefingItem[], detail: (i: BriefingItem) => string, schedulable?: BriefingSection) =>
    list.length > 0 && (
      <section aria-label={title}>
        <h4>{title}</h4>
        <ul className="briefing__list">
          {list.map((item, i) => {
            const extra = detail(item);
            const used = schedulable ? result.scheduled.includes(`${schedulable}:${i}`) : false;
            return (
              <li key={i}>
                {item.text}
                {extra && <span className="magic__muted"> {extra}</span>}
                {refs(item)}
                {schedulable && canSchedule(item) && (
                  <button type="button" className="magic__link" disabled={used} onClick={() => ai.schedule(folderId, schedulable, i)}>
                    {' Add to Coming up'}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      </section>
    );
  return (
    <article className="folders-card ask-card" aria-label="Weekly briefing">
      <div className="magic-card__head">
        <Orb mood="happy" size={32} />
        <h3>Weekly briefing</h3>
        <button type="button" className="icon-button" aria-label="Close" title="Close" onClick={() => ai.dismiss(folderId)}>
          ✕
        </button>
      </div>
      {result.searched && <p className="magic__muted">{`Looked at: ${upperFirst(result.searched)} · ${noteCountText(result.noteCount)}`}</p>}
      {briefing.summary && <p>{briefing.summary}</p>}
      {section('Decisions', briefing.decisions, () => '')}
      {section('Open tasks', briefing.openTasks, (i) => [i.who, i.date].filter(Boolean).join(' · '), 'openTasks')}
      {section('People', briefing.people, (i) => i.who ?? '')}
      {section('Deadlines', briefing.deadlines, (i) => [i.date, i.time].filter(Boolean).join(', '), 'deadlines')}
    </article>
  );
}
