// The AI Magic panel under a launcher: working or failed card, the current result, the history.
import { useEffect, useState } from 'react';
import { Dialog } from '../../controls/Dialog';
import type { MagicResult } from '../../data/records';
import { DEFAULT_INSTRUCTION, historyId, type MagicController, type MagicStatus } from '../../magic/controller';
import { relativeTime } from '../../magic/history';
import { PROBLEM_TEXTS } from '../../magic/problems';
import { noteCountText, PERIOD_LABELS } from '../../magic/select';
import { clearHistoryText, quoted, SLOW_AFTER_MS, WORKING_STEP_MS, workingLine } from '../../magic/sheet';
import { allTasksDone, noteLookup, progressText, taskProgress } from '../../magic/tasks';
import { magicWording } from '../../magic/wording';
import { Orb } from '../../orb/Orb';
import { platformStore } from '../../platform/wording';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { ResultCard } from './ResultCard';

function WorkingCard({ state, magic, scope, status }: { state: MainState; magic: MagicController; scope: string; status: Extract<MagicStatus, { kind: 'working' }> }) {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((t) => t + 1), WORKING_STEP_MS);
    return () => clearInterval(timer);
  }, []);
  const elapsed = state.env.now() - status.startedAt;
  return (
    <div className="folders-card magic-card magic-card--working" role="status">
      <Orb mood="thinking" size={36} />
      <p>{workingLine(elapsed, status.noteCount)}</p>
      {elapsed >= SLOW_AFTER_MS && <p className="magic__muted">Taking longer than usual. You can stop it and try again.</p>}
      <button type="button" className="magic__chip" onClick={() => magic.stopMagic(scope)}>
        Stop
      </button>
    </div>
  );
}

function FailedCard({ state, magic, scope, status, local }: { state: MainState; magic: MagicController; scope: string; status: Extract<MagicStatus, { kind: 'failed' }>; local: boolean }) {
  const facts = useStore(platformStore);
  return (
    <div className="folders-card magic-card magic-card--failed" role="alert">
      <Orb mood="oops" size={36} />
      <h3>AI Magic didn’t finish</h3>
      <p>
        {PROBLEM_TEXTS[status.problem]}
        {local && magicWording.localNote(facts)}
      </p>
      <div className="magic__buttons">
        <button type="button" className="magic__chip" onClick={() => magic.dismissMagic(scope)}>
          Close
        </button>
        {status.problem === 'sign_in' ? (
          <button type="button" className="magic__chip" onClick={() => state.openSettings('account')}>
            Sign in
          </button>
        ) : (
          status.problem !== 'not_yet' && (
            <button type="button" className="magic__chip" onClick={() => void magic.runMagic(scope, status.period, status.instruction, status.shown, status.filter)}>
              Try again
            </button>
          )
        )}
      </div>
    </div>
  );
}

function HistoryRow({ result, state, onOpen }: { result: MagicResult; state: MainState; onOpen: () => void }) {
  const folders = useStore(state.folders.smartFolders);
  const p = taskProgress(result, noteLookup(folders));
  const finished = allTasksDone(p);
  const icon = p.total === 0 ? '📄' : finished ? '✓' : '○';
  const count = p.total === 0 ? noteCountText(result.noteCount) : finished ? 'All done' : progressText(p);
  return (
    <li>
      <button type="button" className="magic-history__row" onClick={onOpen}>
        <span aria-hidden="true">{icon}</span>
        <span>
          <span className="magic-history__instruction">{quoted(result.instruction || DEFAULT_INSTRUCTION)}</span>
          <span className="magic__muted">{[relativeTime(result.timestamp, state.env.now()), PERIOD_LABELS[result.period], count].join(' · ')}</span>
        </span>
      </button>
    </li>
  );
}

// `tucked`: a newer folder-question result stands above, so the current result waits in the list.
export function MagicPanel({ state, magic, scope, tucked = false }: { state: MainState; magic: MagicController; scope: string; tucked?: boolean }) {
  const status = useStore(magic.status, (s) => s[scope]);
  const result = useStore(state.magic.results, (r) => r[scope]);
  const allHistory = useStore(state.magic.history);
  const [open, setOpen] = useState(false);
  const [opened, setOpened] = useState<number | 'current' | null>(null);
  const [clearing, setClearing] = useState(false);
  const history = allHistory.filter((r) => r.scope === scope);
  if (!result && !status && history.length === 0) return null;

  // While a status shows, the current result waits at the top of the history list.
  const aside = !!result && (!!status || tucked);
  const rows: { key: number | 'current'; result: MagicResult }[] = [
    ...(aside && result ? [{ key: 'current' as const, result }] : []),
    ...history.map((r) => ({ key: historyId(r), result: r })),
  ];
  return (
    <div className="magic-panel">
      {status?.kind === 'working' && <WorkingCard state={state} magic={magic} scope={scope} status={status} />}
      {status?.kind === 'failed' && <FailedCard state={state} magic={magic} scope={scope} status={status} local={result?.local === true} />}
      {!aside && result && <ResultCard state={state} magic={magic} result={result} />}
      {rows.length > 0 && (
        <div className="magic-history">
          <button
            type="button"
            className="magic-history__toggle"
            aria-expanded={open}
            aria-label={open ? 'Fold AI Magic history' : 'Open AI Magic history'}
            onClick={() => setOpen((o) => !o)}
          >
            AI Magic history · {rows.length}
          </button>
          {open && history.length > 0 && (
            <button type="button" className="magic__link" onClick={() => setClearing(true)}>
              Clear
            </button>
          )}
          {open && (
            <ul className="magic-history__list">
              {rows.map((row) =>
                opened === row.key ? (
                  <li key={String(row.key)}>
                    <ResultCard
                      state={state}
                      magic={magic}
                      result={row.result}
                      historyItem={row.key === 'current' ? undefined : { onClose: () => setOpened(null) }}
                    />
                  </li>
                ) : (
                  <HistoryRow key={String(row.key)} result={row.result} state={state} onOpen={() => setOpened(row.key)} />
                ),
              )}
            </ul>
          )}
        </div>
      )}
      {clearing && (
        <Dialog title="Clear AI Magic history?" size="small" onClose={() => setClearing(false)}>
          <h3>Clear AI Magic history?</h3>
          <p>{clearHistoryText(history.length)}</p>
          <div className="magic__buttons">
            <button type="button" onClick={() => setClearing(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="magic__danger"
              onClick={() => {
                setClearing(false);
                magic.clearMagicHistory(scope);
              }}
            >
              Clear
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
