// The Voice Bar as the flow drives it: whether this flow shows it, the last state sent, and
// the notice counter. Every send goes through the page-event emitter, whose failures are ignored.
import { BAR_EVENTS, INITIAL_BAR_STATE, type BarNotice, type BarState } from '../bar/types';

export interface BarDeps {
  emit(name: string, payload: unknown): Promise<void>;
  // `toggle_floating_pill`, errors swallowed.
  togglePill(show: boolean): void;
}

export interface BarChannel {
  shown(): boolean;
  state(): BarState;
  // Marks the bar as shown by this flow; `reveal` also asks the core to put the panel up.
  show(reveal: boolean): void;
  // Changes the state; sent only while this flow shows the bar.
  update(patch: Partial<BarState>): void;
  // Changes the state without telling the bar (it told us).
  remember(patch: Partial<BarState>): void;
  liveText(text: string): void;
  // A notice when the bar is shown, else the bar is hidden.
  notice(notice: BarNotice | null): void;
  hide(): void;
  // `bar-notice-done`: hides the bar when that notice is still shown.
  noticeDone(id: unknown): void;
}

export function createBarChannel(deps: BarDeps): BarChannel {
  let shown = false;
  let state: BarState = { ...INITIAL_BAR_STATE };
  const send = () => void deps.emit(BAR_EVENTS.state, state).catch(() => undefined);

  const channel: BarChannel = {
    shown: () => shown,
    state: () => state,
    show(reveal) {
      shown = true;
      if (reveal) deps.togglePill(true);
    },
    update(patch) {
      state = { ...state, ...patch };
      if (shown) send();
    },
    remember(patch) {
      state = { ...state, ...patch };
    },
    liveText(text) {
      if (shown) void deps.emit(BAR_EVENTS.liveText, text).catch(() => undefined);
    },
    notice(notice) {
      if (!notice || !shown) {
        channel.hide();
        return;
      }
      state = { ...INITIAL_BAR_STATE, phase: 'notice', notice, noticeId: state.noticeId + 1 };
      send();
    },
    hide() {
      shown = false;
      deps.togglePill(false);
      state = { ...INITIAL_BAR_STATE, noticeId: state.noticeId };
      send();
    },
    noticeDone(id) {
      if (state.phase === 'notice' && state.noticeId === id) channel.hide();
    },
  };
  return channel;
}
