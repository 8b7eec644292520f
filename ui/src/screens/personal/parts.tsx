// Pieces the five personalisation screens share: the head, the banner, the import button with
// its passing message, and the inline "are you sure" of a delete.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { GLOBAL_TIMERS, type Timers } from '../../flow/timeLimits';
import { SearchToggle } from '../../controls/SearchToggle';
import type { SortOrder } from '../../controls/sortOrder';
import { SortToggle } from '../../controls/SortToggle';
import { createFlash } from '../../personal/flash';
import { useStore } from '../../state/useStore';
import './personal.css';

export function ScreenHead({ title, badge, children }: { title: string; badge?: string; children?: ReactNode }) {
  return (
    <header className="personal__head">
      <h2 className="personal__title">
        {title}
        {badge && <span className="personal__badge">{badge}</span>}
      </h2>
      <div className="personal__head-actions">{children}</div>
    </header>
  );
}

export function Banner({ heading, children }: { heading: ReactNode; children?: ReactNode }) {
  return (
    <section className="personal__banner">
      <h3 className="personal__banner-title">{heading}</h3>
      {children}
    </section>
  );
}

// The chooser reads .txt and .csv; the value is cleared so the same file can be chosen again.
export function ImportButton({ title, onFile }: { title?: string; onFile: (file: File) => void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className="personal__button" title={title} onClick={() => input.current?.click()}>
        <span aria-hidden="true">⤓</span> Import
      </button>
      <input
        ref={input}
        type="file"
        accept=".txt,.csv"
        hidden
        data-testid="import-file"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (file) onFile(file);
        }}
      />
    </>
  );
}

export function useFlash(timers: Timers = GLOBAL_TIMERS): [string | null, (text: string) => void] {
  const flash = useMemo(() => createFlash(timers), [timers]);
  useEffect(() => () => flash.stop(), [flash]);
  const message = useStore(flash.message);
  return [message, flash.show];
}

export function FlashMessage({ message }: { message: string | null }) {
  return message ? (
    <p className="personal__flash" role="status">
      {message}
    </p>
  ) : null;
}

// A delete that asks first, in place: the button becomes the question.
export function InlineDelete({
  onDelete,
  question,
  title,
  label = 'Delete',
}: {
  onDelete: () => void;
  question?: string;
  title?: string;
  label?: ReactNode;
}) {
  const [asking, setAsking] = useState(false);
  if (!asking)
    return (
      <button type="button" className="personal__link personal__link--danger" title={title} aria-label={title} onClick={() => setAsking(true)}>
        {label}
      </button>
    );
  return (
    <span className="personal__confirm" role="group">
      {question && <span className="personal__confirm-question">{question}</span>}
      <button
        type="button"
        className="personal__link personal__link--danger"
        onClick={() => {
          setAsking(false);
          onDelete();
        }}
      >
        Delete
      </button>
      <button type="button" className="personal__link" onClick={() => setAsking(false)}>
        Cancel
      </button>
    </span>
  );
}

export function Tabs<T extends string>({ tabs, current, onChange }: { tabs: ReadonlyArray<[T, string]>; current: T; onChange?: (tab: T) => void }) {
  return (
    <div className="personal__tabs" role="tablist">
      {tabs.map(([id, label]) => (
        <button key={id} type="button" role="tab" aria-selected={id === current} className="personal__tab" onClick={() => onChange?.(id)}>
          {label}
        </button>
      ))}
    </div>
  );
}

// Drawn, not emoji: a desktop without an emoji font would show an empty box.
export function TrashIcon() {
  return (
    <svg className="personal__icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d="M3 4h10M6.5 4V2.5h3V4M4.5 4l.7 9.5h5.6l.7-9.5M7 6.5v5M9 6.5v5" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function SparkleIcon() {
  return (
    <svg className="personal__icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d="M8 1.5l1.4 4.1 4.1 1.4-4.1 1.4L8 12.5 6.6 8.4 2.5 7l4.1-1.4zM13 11l.6 1.4 1.4.6-1.4.6L13 15l-.6-1.4L11 13l1.4-.6z" fill="currentColor" />
    </svg>
  );
}

// The one "All" tab of a list screen, with its search and its sort.
export function ListBar({
  placeholder,
  search,
  order,
  onOrderChange,
}: {
  placeholder: string;
  search: { open: boolean; query: string; setOpen: (open: boolean) => void; setQuery: (query: string) => void };
  order: SortOrder;
  onOrderChange: (order: SortOrder) => void;
}) {
  return (
    <div className="personal__bar">
      <Tabs tabs={[['all', 'All']]} current="all" />
      <div className="personal__bar-tools">
        <SearchToggle open={search.open} query={search.query} placeholder={placeholder} onOpenChange={search.setOpen} onQueryChange={search.setQuery} />
        <SortToggle order={order} onChange={onOrderChange} />
      </div>
    </div>
  );
}
