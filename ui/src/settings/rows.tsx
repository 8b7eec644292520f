// The pieces every Settings section is made of: a titled group, a row with its label and
// explanation, a switch, and texts with key caps.
import type { ReactNode } from 'react';
import type { Store } from '../state/store';
import { useStore } from '../state/useStore';
import type { Segment } from './settingsWording';

export function Group({ title, action, children }: { title?: string; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-group">
      {(title || action) && (
        <div className="settings-group__head">
          {title && <h3>{title}</h3>}
          {action}
        </div>
      )}
      <div className="settings-group__rows">{children}</div>
    </section>
  );
}

export function Row({ label, detail, children }: { label: ReactNode; detail?: ReactNode; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row__text">
        <p className="settings-row__label">{label}</p>
        {detail && <p className="settings-row__detail">{detail}</p>}
      </div>
      {children && <div className="settings-row__control">{children}</div>}
    </div>
  );
}

export function Switch({ store, label }: { store: Store<boolean>; label: string }) {
  const on = useStore(store);
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className={on ? 'settings-switch settings-switch--on' : 'settings-switch'}
      onClick={() => store.set(!on)}
    >
      <span className="settings-switch__knob" />
    </button>
  );
}

export function Segments({ parts }: { parts: Segment[] }) {
  return (
    <>
      {parts.map((part, i) => (typeof part === 'string' ? part : <kbd key={i} className="settings-key">{part.key}</kbd>))}
    </>
  );
}

// A button whose text follows an icon (the texts are written with the space after the icon).
export function IconButton({ icon, label, onClick, disabled, className }: {
  icon: string;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  className?: string;
}) {
  return (
    <button type="button" className={className ?? 'settings-button'} onClick={onClick} disabled={disabled}>
      <span aria-hidden="true">{icon}</span> {label}
    </button>
  );
}
