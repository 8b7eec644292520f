// "Share" for a card's text: the system's share sheet opens at the button.
import type { MainState } from '../../state/mainState';

export function ShareButton({ text, state }: { text: string; state: MainState }) {
  return (
    <button
      type="button"
      className="magic__chip"
      onClick={(e) => {
        const r = e.currentTarget.getBoundingClientRect();
        void state.shareText(text, { x: r.x, y: r.y, width: r.width, height: r.height });
      }}
    >
      Share
    </button>
  );
}
