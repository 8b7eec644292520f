// The reminders coming up, above the folder list; hidden when there are none.
import { useEffect, useState } from 'react';
import type { Folder } from '../../data/records';
import { asksPermission, bellOn, upcoming, whenLabel } from '../../folders/comingUp';
import { dayNoon } from '../../folders/days';
import type { MainState } from '../../state/mainState';
import { monthName } from '../../data/dates';

const SHOWN = 4;

export function ComingUp({ state, folders, today, onOpen }: { state: MainState; folders: Folder[]; today: string; onOpen: (id: string) => void }) {
  const list = upcoming(folders, today);
  const [permission, setPermission] = useState<string | null>(null);
  const [all, setAll] = useState(false);
  const shown = list.length > 0;
  const locale = state.env.locale;

  // Read once when the card first shows.
  useEffect(() => {
    if (!shown || permission !== null) return undefined;
    let live = true;
    // A status the core cannot read asks nothing of the user: it counts as unknown.
    state.env.invoke('reminders_status', {}).then(
      (p) => {
        if (live) setPermission(typeof p === 'string' ? p : 'unknown');
      },
      (error: unknown) => {
        state.env.log(`reminders: permission not read: ${String(error)}`);
        if (live) setPermission('unknown');
      },
    );
    return () => {
      live = false;
    };
  }, [shown, permission, state]);

  if (!shown) return null;

  const allow = async () => {
    const { invoke, log } = state.env;
    try {
      if (permission === 'not_asked') setPermission(await invoke('reminders_ask', {}));
      else await invoke('reminders_open_settings', {});
    } catch (error) {
      log(`reminders: permission not asked: ${String(error)}`);
    }
  };

  const rows = all ? list : list.slice(0, SHOWN);
  return (
    <div className="folders-card coming-up" role="region" aria-label="Coming up">
      {asksPermission(permission, list, today) && (
        <p className="coming-up__ask">
          <span aria-hidden="true">🔔</span> Allow notifications so your reminders can reach you.{' '}
          <button type="button" className="folders__link" onClick={() => void allow()}>
            Allow
          </button>
        </p>
      )}
      <h3>
        Coming up <span className="folders__count">{list.length}</span>
      </h3>
      <ul className="coming-up__list">
        {rows.map((u) => {
          const date = new Date(dayNoon(u.entry.when.date));
          const on = bellOn(u.entry, today);
          return (
            <li key={`${u.folderId}/${u.entry.id}`} className="coming-up__row">
              <button type="button" className="coming-up__open" onClick={() => onOpen(u.folderId)}>
                <span className={`coming-up__tile${u.entry.when.date === today ? ' coming-up__tile--today' : ''}`}>
                  <small>{monthName(date.getTime(), 'short', locale)}</small>
                  <strong>{date.getDate()}</strong>
                </span>
                <span className="coming-up__text">
                  <span>{u.entry.polishedText || u.entry.rawText}</span>
                  <small>
                    {u.folderName} · {whenLabel(u.entry.when, today, locale)}
                  </small>
                </span>
              </button>
              <button
                type="button"
                className={`icon-button bell${on ? ' bell--on' : ''}`}
                title={on ? 'Reminder on' : 'Reminder off'}
                aria-label={on ? 'Reminder on' : 'Reminder off'}
                aria-pressed={on}
                onClick={() => state.folders.setNoteRemind(u.folderId, u.entry.id, !on)}
              >
                {on ? '🔔' : '🔕'}
              </button>
            </li>
          );
        })}
      </ul>
      {list.length > SHOWN && (
        <button type="button" className="folders__link" onClick={() => setAll(!all)}>
          {all ? 'Show fewer' : `Show all ${list.length}`}
        </button>
      )}
    </div>
  );
}
