// Home: the welcome, the latest dictation with its three styles, the history by day, and the
// figures of the right column. Everything it computes lives in ../home.
import { useMemo, useState } from 'react';
import { CopyButton } from '../controls/CopyButton';
import { SearchToggle } from '../controls/SearchToggle';
import type { HistoryRecord, Style } from '../data/records';
import { bannerDismissed, dismissBanner } from '../home/banner';
import { groupHistory, rowTimeText, type HistoryRow } from '../home/historyGroups';
import { emptyHistoryText, searchHistory } from '../home/historySearch';
import { detailsLine, homeTitle, latestSubline, reportAttachment, writtenText } from '../home/latest';
import { formatTotal, totalWrittenWords } from '../home/totals';
import { platformStore, say } from '../platform/wording';
import { currentStreak, wordsPerMinute } from '../stats/figures';
import type { MainApp } from '../state/mainApp';
import type { MainState } from '../state/mainState';
import { useStore } from '../state/useStore';
import './Home.css';

const STYLE_BUTTONS: Array<[Style, string]> = [
  ['professional', 'Professional'],
  ['casual', 'Casual'],
  ['concise', 'Concise'],
];

export function Home({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const history = useStore(state.history.history);
  const profile = useStore(state.profile);
  return (
    <section className="home" aria-label="Home">
      <div className="home__main">
        <h2 className="home__title">{homeTitle(history.length > 0, profile.firstName)}</h2>
        <Banner state={state} />
        <Latest app={app} state={state} />
        <History app={app} state={state} history={history} />
      </div>
      <aside className="home__side">
        <Figures state={state} history={history} />
        <div className="home-card home-card--stats">
          <h3>Your voice, in numbers</h3>
          <p>See where you dictate most, how much the Kelvo Engine improves, and your streaks.</p>
          <button type="button" className="home__button" onClick={() => state.chooseScreen('insights')}>
            See your stats
          </button>
        </div>
      </aside>
    </section>
  );
}

function Banner({ state }: { state: MainState }) {
  const [closed, setClosed] = useState(() => bannerDismissed(state.env.storage));
  const facts = useStore(platformStore);
  if (closed) return null;
  const close = () => {
    dismissBanner(state.env.storage, state.env.log);
    setClosed(true);
  };
  return (
    <div className="home-banner" role="region" aria-label="Speak anywhere">
      <button type="button" className="home-banner__close" aria-label="Close" title="Close" onClick={close}>
        ✕
      </button>
      <h3>Speak anywhere. Send it polished.</h3>
      <p>
        Hold <strong>{say('dictationKeyName', facts)}</strong> in any app and talk. Kelvo Flow writes it properly, in the language you
        speak, and pastes it where your cursor is.
      </p>
      <button type="button" className="home__button" onClick={() => state.openSettings('general')}>
        Show me how
      </button>
    </div>
  );
}

function Latest({ app, state }: { app: MainApp; state: MainState }) {
  const view = useStore(app.flow.view);
  const copyable = view.isProcessing ? '' : view.polishedTranscript;
  return (
    <div className="home-card home-latest">
      <div className="home-latest__head">
        <div>
          <h3>Latest dictation</h3>
          <p className="home__muted">{latestSubline(view)}</p>
        </div>
        {view.isRecording ? (
          <button type="button" className="home__button home__button--primary" onClick={() => void app.stopDictation()}>
            ■ Finish
          </button>
        ) : (
          <button type="button" className="home__button home__button--primary" disabled={view.isProcessing} onClick={() => app.startStudioDictation()}>
            ● Try it here
          </button>
        )}
      </div>
      <h4>You said</h4>
      <p className="home-latest__raw">{view.rawTranscript || '—'}</p>
      <div className="home-latest__wrote">
        <h4>Kelvo Flow wrote</h4>
        <div className="home-latest__styles" role="group" aria-label="Style">
          {STYLE_BUTTONS.map(([style, label]) => (
            <button key={style} type="button" aria-pressed={view.polishStyle === style} onClick={() => app.selectPolishStyle(style)}>
              {label}
            </button>
          ))}
        </div>
        <CopyButton text={copyable} copy={state.copyText} />
      </div>
      <p className="home-latest__written">{writtenText(view)}</p>
    </div>
  );
}

function History({ app, state, history }: { app: MainApp; state: MainState; history: HistoryRecord[] }) {
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const { env } = state;
  const groups = useMemo(() => groupHistory(searchHistory(history, query), env.now(), env.locale), [history, query, env]);
  return (
    <div className="home-history">
      <div className="home-history__head">
        <h3>History</h3>
        <SearchToggle open={searching} query={query} placeholder="Search dictations" onOpenChange={setSearching} onQueryChange={setQuery} />
      </div>
      {groups.length === 0 ? (
        <p className="home__muted home-history__empty">{emptyHistoryText(searching && query !== '')}</p>
      ) : (
        groups.map((group) => (
          <section key={group.label} className="home-history__group" aria-label={group.label}>
            <h4>{group.label}</h4>
            <ul>
              {group.rows.map((row) => (
                <HistoryItem key={row.record.id} app={app} state={state} row={row} />
              ))}
            </ul>
          </section>
        ))
      )}
    </div>
  );
}

function HistoryItem({ app, state, row }: { app: MainApp; state: MainState; row: HistoryRow }) {
  const [open, setOpen] = useState(false);
  const { record } = row;
  return (
    <li className="home-row">
      <button type="button" className="home-row__main" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span className="home-row__time">{rowTimeText(row, state.env.locale)}</span>
        <span className="home-row__text">{record.polishedText}</span>
      </button>
      {open && (
        <div className="home-row__details">
          <p>You said: {record.rawText}</p>
          <p className="home__muted">{detailsLine(record)}</p>
        </div>
      )}
      <div className="home-row__actions">
        <button type="button" onClick={() => state.openFeedback('ai', reportAttachment(record))}>
          Report this answer
        </button>
        <button type="button" onClick={() => void app.repolishHistoryItem(record)}>
          Polish again
        </button>
        <button type="button" onClick={() => state.history.remove(record.id)}>
          Delete
        </button>
        <CopyButton text={record.polishedText} copy={state.copyText} title="Copy, then paste it wherever it needs to go" />
      </div>
    </li>
  );
}

function Figures({ state, history }: { state: MainState; history: HistoryRecord[] }) {
  const { env } = state;
  const figures = useMemo(
    () => ({
      words: formatTotal(totalWrittenWords(history), env.locale),
      wpm: wordsPerMinute(history),
      streak: currentStreak(history, env.now()),
    }),
    [history, env],
  );
  return (
    <div className="home-card home-figures">
      <div>
        <strong>{figures.words}</strong> <span>total words</span>
      </div>
      <div>
        <strong>{figures.wpm ?? '—'}</strong> <span>wpm</span>
      </div>
      <div>
        <strong>{figures.streak}</strong> <span>day streak</span>
      </div>
    </div>
  );
}
