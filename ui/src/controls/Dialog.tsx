// A dialog above the window. It closes on Escape and on a click on the backdrop unless
// `closeOnlyByButton` (What's new) is set; `onClose` then never comes from here.
import { useEffect, type ReactNode } from 'react';

export function Dialog({
  title,
  size = 'medium',
  onClose,
  closeOnlyByButton = false,
  className,
  children,
}: {
  title: string;
  size?: 'small' | 'medium' | 'large';
  onClose: () => void;
  closeOnlyByButton?: boolean;
  className?: string;
  children: ReactNode;
}) {
  useEffect(() => {
    if (closeOnlyByButton) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeOnlyByButton, onClose]);
  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (!closeOnlyByButton && event.target === event.currentTarget) onClose();
      }}
    >
      <div className={`dialog dialog--${size}${className ? ` ${className}` : ''}`} role="dialog" aria-modal="true" aria-label={title}>
        {children}
      </div>
    </div>
  );
}
