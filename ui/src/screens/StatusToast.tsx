// The status toast over the window (its rules and timing live in state/statusToast).
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';

export function StatusToast({ app }: { app: MainApp }) {
  const text = useStore(app.toast);
  if (text === null) return null;
  return (
    <div className="status-toast" role="status" aria-live="polite">
      {text}
    </div>
  );
}
