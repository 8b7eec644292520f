// A note's tick box: done or not.
export function TickBox({ done, onToggle }: { done: boolean; onToggle: () => void }) {
  const title = done ? 'Mark as not done' : 'Mark as done';
  return (
    <button type="button" role="checkbox" aria-checked={done} className={`tick-box${done ? ' tick-box--done' : ''}`} title={title} aria-label={title} onClick={onToggle}>
      {done ? '✓' : ''}
    </button>
  );
}
