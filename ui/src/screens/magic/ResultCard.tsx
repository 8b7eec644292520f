// One AI Magic result: its line, instruction, progress, the task list and its tools.
import { useState } from 'react';
import { CopyButton } from '../../controls/CopyButton';
import { Dialog } from '../../controls/Dialog';
import type { MagicResult } from '../../data/records';
import { DEFAULT_INSTRUCTION, historyId, type MagicController } from '../../magic/controller';
import { relativeTime } from '../../magic/history';
import { plainText } from '../../magic/markdown';
import { noteCountText, PERIOD_LABELS } from '../../magic/select';
import { quoted } from '../../magic/sheet';
import { allTasksDone, noteLookup, progressText, taskProgress } from '../../magic/tasks';
import { magicWording } from '../../magic/wording';
import { Orb } from '../../orb/Orb';
import { platformStore } from '../../platform/wording';
import type { MainState } from '../../state/mainState';
import { useStore } from '../../state/useStore';
import { MagicText } from './MagicText';
import { ShareButton } from './ShareButton';

interface Props {
  state: MainState;
  magic: MagicController;
  result: MagicResult;
  // A history item opened in the list (with "Close"), rather than the scope's current result.
  historyItem?: { onClose: () => void };
}

export function ResultCard({ state, magic, result, historyItem }: Props) {
  const facts = useStore(platformStore);
  const folders = useStore(state.folders.smartFolders);
  const working = useStore(magic.status, (s) => s[result.scope]?.kind === 'working');
  const [asking, setAsking] = useState(false);
  const progress = taskProgress(result, noteLookup(folders));
  const finished = allTasksDone(progress);
  const plain = plainText(progress.lines, progress.done);
  const now = state.env.now();
  const source = result.local ? magicWording.localSource(facts) : 'Kelvo Engine';
  const toggle = historyItem
    ? (task: number) => magic.toggleMagicHistoryTask(result.scope, historyId(result), task)
    : (task: number) => magic.toggleMagicTask(result.scope, task);
  const remove = () => {
    setAsking(false);
    if (historyItem) {
      magic.removeFromMagicHistory(result.scope, historyId(result));
      historyItem.onClose();
    } else magic.removeMagicInsight(result.scope);
  };

  return (
    <article className="folders-card magic-card" aria-label="AI Magic">
      <div className="magic-card__head">
        <Orb mood={finished ? 'celebrate' : 'happy'} size={36} />
        <div>
          <h3>AI Magic</h3>
          <p className="magic__muted">
            {[PERIOD_LABELS[result.period], noteCountText(result.noteCount), relativeTime(result.timestamp, now), source].join(' · ')}
          </p>
        </div>
      </div>
      <p className="magic-card__instruction">{quoted(result.instruction || DEFAULT_INSTRUCTION)}</p>
      {progress.total > 0 &&
        (finished ? (
          <p className="magic-card__progress">{historyItem ? 'All tasks done!' : 'All done. Moving it to AI Magic history…'}</p>
        ) : (
          <div className="magic-card__progress">
            <span>{progressText(progress)}</span>
            <progress max={progress.total} value={progress.doneCount} />
          </div>
        ))}
      <MagicText lines={progress.lines} done={progress.done} onToggle={toggle} />
      {!historyItem && !finished && (
        <button type="button" className="magic__link" onClick={() => magic.moveMagicToHistory(result.scope)}>
          Move to history
        </button>
      )}
      <div className="magic-card__tools">
        <button type="button" className="magic__chip" onClick={() => state.openFeedback('ai', plain)}>
          Report this answer
        </button>
        <CopyButton text={plain} copy={(t) => state.copyText(t)} />
        <ShareButton text={plain} state={state} />
        {!working && (
          <button type="button" className="magic__chip" onClick={() => void magic.runAgain(result)}>
            Run again
          </button>
        )}
        <button type="button" className="magic__chip" onClick={() => setAsking(true)}>
          Remove
        </button>
        {historyItem && (
          <button type="button" className="magic__chip" onClick={historyItem.onClose}>
            Close
          </button>
        )}
      </div>
      {asking && (
        <Dialog title="Remove this AI Magic result?" size="small" onClose={() => setAsking(false)}>
          <h3>Remove this AI Magic result?</h3>
          <p>Your notes stay as they are.</p>
          <div className="magic__buttons">
            <button type="button" onClick={() => setAsking(false)}>
              Cancel
            </button>
            <button type="button" className="magic__danger" onClick={remove}>
              Remove
            </button>
          </div>
        </Dialog>
      )}
    </article>
  );
}
