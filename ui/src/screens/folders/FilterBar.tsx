// The folder page's filters: the search field, the strip of days and the chips and menus.
import { useLayoutEffect, useRef, useState } from 'react';
import { dayStrip } from '../../folders/dayStrip';
import { monthAndYear } from '../../folders/days';
import {
  appOptions,
  FILTER_TEXT_MAX,
  showsAppMenu,
  tagOptions,
  toggleDay,
  toggleStatus,
  toggleWeek,
  type NoteFilter,
} from '../../folders/filters';
import type { NoteView } from '../../folders/noteViews';
import { PickDayDialog } from './FolderDialogs';

interface Props {
  filter: NoteFilter;
  setFilter: (next: NoteFilter | ((f: NoteFilter) => NoteFilter)) => void;
  folderNotes: NoteView[];
  saved: boolean;
  today: string;
  week: { from: string; to: string };
  locale?: string;
}

const ANY = '\u0000any';

export function FilterBar({ filter, setFilter, folderNotes, saved, today, week, locale }: Props) {
  const [picking, setPicking] = useState(false);
  const cells = dayStrip(folderNotes, today, locale);
  const stripRef = useRef<HTMLDivElement>(null);
  const [visibleMonth, setVisibleMonth] = useState(() => monthAndYear(today, locale));
  const weekOn = filter.from === week.from && filter.to === week.to;
  const weekCount = folderNotes.filter((v) => v.day !== null && v.day >= week.from && v.day <= week.to).length;
  const open = folderNotes.filter((v) => !v.entry.completed).length;
  const anyPinned = folderNotes.some((v) => v.entry.pinned);
  const tags = tagOptions(folderNotes);

  // The month above the strip is that of the last fully visible day.
  const measure = () => {
    const strip = stripRef.current;
    if (!strip) return;
    const right = strip.getBoundingClientRect().right;
    const buttons = Array.from(strip.querySelectorAll<HTMLElement>('[data-day]'));
    const last = buttons.filter((b) => b.getBoundingClientRect().right <= right + 0.5).pop() ?? buttons[buttons.length - 1];
    const day = last?.dataset.day;
    if (day) setVisibleMonth(monthAndYear(day, locale));
  };

  // The strip starts at its end: today.
  useLayoutEffect(() => {
    const strip = stripRef.current;
    if (strip) strip.scrollLeft = strip.scrollWidth;
    measure();
  }, [cells.length]);

  return (
    <div className="filter-bar">
      <div className="filter-bar__search">
        <input
          type="search"
          placeholder="Search this folder"
          aria-label="Search this folder"
          maxLength={FILTER_TEXT_MAX}
          value={filter.text}
          onChange={(e) => setFilter((f) => ({ ...f, text: e.target.value }))}
        />
        {filter.text && (
          <button type="button" className="icon-button" title="Clear search" aria-label="Clear search" onClick={() => setFilter((f) => ({ ...f, text: '' }))}>
            ✕
          </button>
        )}
      </div>
      <div className="day-strip__head">
        <span>{visibleMonth}</span>
        <button type="button" className="folders__link" onClick={() => setPicking(true)}>
          Pick a day
        </button>
      </div>
      <div className="day-strip" ref={stripRef} onScroll={measure}>
        {cells.map((c) => {
          const inWeek = weekOn && c.day >= week.from && c.day <= week.to;
          const classes = ['day-cell', filter.day === c.day ? 'day-cell--on' : '', inWeek ? 'day-cell--week' : '', c.count === 0 ? 'day-cell--empty' : '']
            .filter(Boolean)
            .join(' ');
          return (
            <button key={c.day} type="button" data-day={c.day} className={classes} aria-label={c.name} aria-pressed={filter.day === c.day} onClick={() => setFilter((f) => toggleDay(f, c.day))}>
              <small>{c.label}</small>
              <strong>{c.dayNumber}</strong>
              <span className="day-cell__dots" aria-hidden="true">
                {'•'.repeat(c.dots)}
              </span>
            </button>
          );
        })}
      </div>
      <div className="filter-bar__chips">
        <button type="button" className="folders__chip" aria-pressed={weekOn} onClick={() => setFilter((f) => toggleWeek(f, week))}>
          This week · {weekCount}
        </button>
        {!saved && (
          <>
            <button type="button" className="folders__chip" aria-pressed={filter.status === 'open'} onClick={() => setFilter((f) => toggleStatus(f, 'open'))}>
              To do · {open}
            </button>
            <button type="button" className="folders__chip" aria-pressed={filter.status === 'done'} onClick={() => setFilter((f) => toggleStatus(f, 'done'))}>
              Done · {folderNotes.length - open}
            </button>
          </>
        )}
        {(anyPinned || filter.pinned) && (
          <button type="button" className="folders__chip" aria-pressed={filter.pinned} onClick={() => setFilter((f) => ({ ...f, pinned: !f.pinned }))}>
            📌 Pinned
          </button>
        )}
        {showsAppMenu(folderNotes, filter) && (
          <select className="folders__menu" aria-label="Application" value={filter.app ?? ANY} onChange={(e) => setFilter((f) => ({ ...f, app: e.target.value === ANY ? null : e.target.value }))}>
            <option value={ANY}>Any app</option>
            {appOptions(folderNotes).map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        )}
        {tags.length > 0 && (
          <select className="folders__menu" aria-label="Tag" value={filter.tag ?? ANY} onChange={(e) => setFilter((f) => ({ ...f, tag: e.target.value === ANY ? null : e.target.value }))}>
            <option value={ANY}>Any tag</option>
            {tags.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        )}
      </div>
      {picking && (
        <PickDayDialog
          today={today}
          initial={filter.day}
          onClose={() => setPicking(false)}
          onPick={(day) => {
            setPicking(false);
            setFilter((f) => ({ ...f, day, from: null, to: null }));
          }}
        />
      )}
    </div>
  );
}
