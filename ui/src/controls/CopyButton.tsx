// A button that copies a text and says "Copied" for 1.5 s; disabled while the text is empty.
import { useEffect, useRef, useState } from 'react';

export const COPIED_FOR_MS = 1500;

export function CopyButton({
  text,
  copy,
  label = 'Copy',
  title,
  className,
}: {
  text: string;
  copy: (text: string) => Promise<void> | void;
  label?: string;
  title?: string;
  className?: string;
}) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const onClick = async () => {
    await copy(text);
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
  };
  return (
    <button type="button" className={className ? `copy-button ${className}` : 'copy-button'} title={title} disabled={!text} onClick={() => void onClick()}>
      {copied ? 'Copied' : label}
    </button>
  );
}
