// Stats: how much, how fast and where the user dictates, in two tabs.
import { useMemo, useState } from 'react';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { statsSummary, type StatsSummary } from '../stats';
import { dayIndex } from '../stats/days';
import type { HeatMap } from '../stats/heatMap';
import {
  barWidth,
  dayTitle,
  daysText,
  formatCount,
  gaugeFill,
  missingWpmNote,
  monthText,
  pagesText,
  speedText,
  wpmText,
} from '../stats/texts';
import './Stats.css';

type Tab = 'usage' | 'voice';
const TABS: Array<[Tab, string]> = [
  ['usage', 'Your usage'],
  ['voice', 'Your voice'],
];

export function Stats({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const history = useStore(state.history.history);
  const vocabulary = useStore(state.vocabulary.vocabulary);
  const [tab, setTab] = useState<Tab>('usage');
  const now = state.env.now();
  const today = dayIndex(now);
  const stats = useMemo(
    () => statsSummary(history, state.vocabulary.vocabularyWords(), now),
    // The vocabulary words come from the vocabulary list; a new day moves the streaks and the
    // heat map; within a day only the inputs matter.
    [history, vocabulary, state, today],
  );
  const locale = state.env.locale;

  return (
    <section className="stats" aria-label="Stats">
      <div className="stats__tabs" role="tablist">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`stats-tab-${id}`}
            aria-selected={tab === id}
            aria-controls={`stats-panel-${id}`}
            className={tab === id ? 'stats__tab stats__tab--on' : 'stats__tab'}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`stats-panel-${tab}`} aria-labelledby={`stats-tab-${tab}`}>
        {tab === 'usage' ? <Usage stats={stats} locale={locale} /> : <Voice stats={stats} locale={locale} />}
      </div>
    </section>
  );
}

function Usage({ stats, locale }: { stats: StatsSummary; locale?: string }) {
  const note = missingWpmNote(stats.wordsPerMinute, stats.dictations);
  const fixes = stats.wordsImproved + stats.vocabularyWordsUsed;
  return (
    <>
      <div className="stats__cards">
        <div className="stats__card">
          <p className="stats__figure">{wpmText(stats.wordsPerMinute)}</p>
          <p className="stats__caption">Words per minute</p>
          <Gauge fill={gaugeFill(stats.wordsPerMinute)} speed={speedText(stats.wordsPerMinute)} />
        </div>
        <div className="stats__card">
          <p className="stats__figure">{formatCount(fixes, locale)}</p>
          <p className="stats__caption">Fixes made by Kelvo Flow</p>
          <Row label="Words improved by the Kelvo Engine" value={formatCount(stats.wordsImproved, locale)} />
          <Row label="Vocabulary words used" value={formatCount(stats.vocabularyWordsUsed, locale)} />
        </div>
        <div className="stats__card">
          <p className="stats__figure">{formatCount(stats.totalWords, locale)}</p>
          <p className="stats__caption">Total words dictated</p>
          <p className="stats__line">{pagesText(stats.totalWords)}</p>
          <p className="stats__muted">{formatCount(stats.dictations, locale)} dictations</p>
        </div>
      </div>
      {note && (
        <p className="stats__note" role="note">
          {note}
        </p>
      )}
      <div className="stats__card">
        <h2 className="stats__heading">Desktop usage</h2>
        <Row label="Total apps used" value={formatCount(stats.appsUsed, locale)} />
        <ul className="stats__bars">
          {stats.categories.map((c) => (
            <li key={c.category} className="stats__bar-row">
              <span className="stats__bar-share">{c.share}%</span>
              <span className="stats__bar-track">
                <span className="stats__bar" style={{ width: `${barWidth(c.share)}%` }} />
              </span>
              <span className="stats__bar-label">
                {formatCount(c.count, locale)} {c.label}
              </span>
            </li>
          ))}
        </ul>
      </div>
      <div className="stats__card">
        <h2 className="stats__heading">{stats.currentStreak} day streak</h2>
        <Row label="Longest streak" value={daysText(stats.longestStreak)} />
        <HeatGrid map={stats.heatMap} locale={locale} />
      </div>
    </>
  );
}

function Voice({ stats, locale }: { stats: StatsSummary; locale?: string }) {
  return (
    <>
      <div className="stats__card">
        <h2 className="stats__heading">Your dictations</h2>
        <Row label="Average dictation" value={`${formatCount(stats.averageDictation, locale)} words`} />
        <Row label="Longest dictation" value={`${formatCount(stats.longestDictation, locale)} words`} />
      </div>
      <div className="stats__card">
        <h2 className="stats__heading">Where you dictate most</h2>
        {stats.topApps.length === 0 ? (
          <p className="stats__muted">No dictations yet</p>
        ) : (
          <ol className="stats__apps">
            {stats.topApps.map((a) => (
              <li key={a.name}>
                <span className="stats__app-name">{a.name}</span>
                <span className="stats__app-count">{formatCount(a.count, locale)}</span>
              </li>
            ))}
          </ol>
        )}
      </div>
    </>
  );
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <p className="stats__row">
      <span>{label}</span>
      <span className="stats__row-value">{value}</span>
    </p>
  );
}

// A half circle drawn as one arc; the filled part is a dash of the same arc.
function Gauge({ fill, speed }: { fill: number; speed: string }) {
  const arc = 'M 10 60 A 50 50 0 0 1 110 60';
  return (
    <div className="stats__gauge">
      <svg viewBox="0 0 120 66" aria-hidden="true">
        <path d={arc} pathLength={100} className="stats__gauge-track" />
        {fill > 0 && <path d={arc} pathLength={100} className="stats__gauge-fill" strokeDasharray={`${fill * 100} 100`} />}
      </svg>
      <p className="stats__gauge-speed">{speed}</p>
      <p className="stats__muted">faster than typing</p>
    </div>
  );
}

function HeatGrid({ map, locale }: { map: HeatMap; locale?: string }) {
  const months = new Map(map.months.map((m) => [m.column, monthText(m.month, locale)]));
  return (
    <div className="stats__heat">
      <div className="stats__heat-months" aria-hidden="true">
        {map.weeks.map((_, column) => (
          <span key={column}>{months.get(column) ?? ''}</span>
        ))}
      </div>
      <div className="stats__heat-grid" role="img" aria-label="Dictations per day over the last 18 weeks">
        {map.weeks.map((week, column) => (
          <div key={column} className="stats__heat-week">
            {week.map((cell) => (
              <span
                key={cell.day}
                className={`stats__heat-cell stats__heat-cell--${cell.level}${cell.future ? ' stats__heat-cell--future' : ''}`}
                title={cell.future ? undefined : dayTitle(cell.day, cell.count, locale)}
              />
            ))}
          </div>
        ))}
      </div>
      <div className="stats__legend" aria-hidden="true">
        <span>Less</span>
        {[0, 1, 2, 3, 4].map((level) => (
          <span key={level} className={`stats__heat-cell stats__heat-cell--${level}`} />
        ))}
        <span>More</span>
      </div>
    </div>
  );
}
