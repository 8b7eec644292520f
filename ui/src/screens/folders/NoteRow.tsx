// A note on a folder page: tick box, text with the search words marked, app and time, the
// smart line (reminder, tags, people) and the note's buttons.
import { bellOn, whenLabel, whenPast } from '../../folders/comingUp';
import { tagLabel } from '../../folders/filters';
import type { GroupKind } from '../../folders/groups';
import { rowTime } from '../../folders/groups';
import { highlight } from '../../folders/highlight';
import type { NoteView } from '../../folders/noteViews';
import type { MainState } from '../../state/mainState';
import { TickBox } from './TickBox';

interface Props {
  state: MainState;
  view: NoteView;
  kind: GroupKind;
  saved: boolean;
  words: string[];
  now: number;
  today: string;
  flashing: boolean;
  onTag: (tag: string) => void;
  // While notes are picked for writing, the row is a check box.
  pick?: { picked: boolean; onPick: () => void } | null;
}

export function NoteRow({ state, view, kind, saved, words, now, today, flashing, onTag, pick = null }: Props) {
  const { entry, folderId } = view;
  const folders = state.folders;
  const time = rowTime(view, kind, now, today, state.env.locale);
  const meta = view.app ? `${view.app} · ${time}` : time;
  const classes = ['note-row', entry.completed && !saved ? 'note-row--done' : '', flashing ? 'note-row--flash' : ''].filter(Boolean).join(' ');
  return (
    <li className={classes} data-note-id={entry.id}>
      {pick ? (
        <input type="checkbox" className="note-row__pick" aria-label="Use this note" checked={pick.picked} onChange={pick.onPick} />
      ) : (
        !saved && <TickBox done={entry.completed} onToggle={() => folders.toggleFolderEntry(folderId, entry.id)} />
      )}
      <div className="note-row__body">
        <p className="note-row__text" onClick={pick?.onPick}>
          {entry.pinned && (
            <span className="note-row__pin" aria-label="Pinned">
              📌{' '}
            </span>
          )}
          {highlight(entry.polishedText || entry.rawText, words).map((p, i) => (p.hit ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>))}
        </p>
        <p className="note-row__meta">{meta}</p>
        <SmartLine state={state} view={view} today={today} onTag={onTag} />
      </div>
      <div className="note-row__actions">
        <button type="button" className="folders__link" onClick={() => folders.setNotePinned(folderId, entry.id, !entry.pinned)}>
          {entry.pinned ? 'Unpin note' : 'Pin note'}
        </button>
        <button type="button" className="folders__link folders__link--danger" onClick={() => folders.deleteFolderEntry(folderId, entry.id)}>
          Delete
        </button>
      </div>
    </li>
  );
}

function SmartLine({ state, view, today, onTag }: { state: MainState; view: NoteView; today: string; onTag: (tag: string) => void }) {
  const { entry, folderId } = view;
  const tags = entry.tags ?? [];
  const people = (entry.people ?? []).slice(0, 3);
  if (!entry.when && tags.length === 0 && people.length === 0) return null;
  const on = bellOn(entry, today);
  return (
    <p className="note-row__smart">
      {entry.when && (
        <button
          type="button"
          className={`folders__chip reminder-chip${on ? ' reminder-chip--on' : ''}`}
          title={on ? 'Reminder on' : 'Reminder off'}
          aria-pressed={on}
          disabled={whenPast(entry.when, today)}
          onClick={() => state.folders.setNoteRemind(folderId, entry.id, !on)}
        >
          {on ? '🔔' : '🔕'} {whenLabel(entry.when, today, state.env.locale)}
        </button>
      )}
      {tags.map((t) => (
        <button key={t} type="button" className="folders__chip folders__chip--tag" onClick={() => onTag(t)}>
          {tagLabel(t)}
        </button>
      ))}
      {people.map((p) => (
        <span key={p} className="folders__person">
          {p}
        </span>
      ))}
    </p>
  );
}
