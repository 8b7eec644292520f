// Home: the status line, the latest dictation with its three styles, and the history.
import type { Style } from '../data/records';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import './Home.css';

const STYLE_BUTTONS: Array<[Style, string]> = [
  ['professional', 'Professional'],
  ['casual', 'Casual'],
  ['concise', 'Concise'],
];

export function Home({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const view = useStore(app.flow.view);
  const history = useStore(state.history.history);
  return (
    <section className="home" aria-label="Home">
      <p className="home__status" role="status">
        {view.statusText}
      </p>
      <div className="home__actions">
        {view.isRecording ? (
          <>
            <button type="button" onClick={() => void app.stopDictation()}>
              Finish ({view.recordingDuration} s)
            </button>
            <button type="button" onClick={() => app.cancelDictation()}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" onClick={() => app.startStudioDictation()} disabled={view.isProcessing}>
            Dictate
          </button>
        )}
      </div>
      <div className="home__latest">
        <h2>You said</h2>
        <p className="home__raw">{view.rawTranscript}</p>
        <h2>Kelvo Flow wrote</h2>
        <p className="home__written">{view.polishedTranscript}</p>
        <div className="home__styles" role="group" aria-label="Style">
          {STYLE_BUTTONS.map(([style, label]) => (
            <button key={style} type="button" aria-pressed={view.polishStyle === style} onClick={() => app.selectPolishStyle(style)}>
              {label}
            </button>
          ))}
        </div>
        {view.lastLatency > 0 && <p className="home__latency">{view.lastLatency} ms</p>}
      </div>
      <h2>History</h2>
      <ul className="home__history">
        {history.map((record) => (
          <li key={record.id}>
            <span className="home__time">{record.timestamp}</span> <span className="home__app">{record.appName}</span>
            <p>{record.polishedText}</p>
            <button type="button" onClick={() => void app.repolishHistoryItem(record)}>
              Polish again
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
