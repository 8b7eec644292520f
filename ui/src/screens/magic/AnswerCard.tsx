// A folder question's answer: the text with its note buttons, the cited notes, copy and share.
import { Fragment } from 'react';
import { CopyButton } from '../../controls/CopyButton';
import type { FolderAi, FolderAiResult } from '../../magic/folderAi';
import { answerPieces, plainAnswer } from '../../magic/folderNotes';
import { boldRuns } from '../../magic/markdown';
import { noteCountText, noteText } from '../../magic/select';
import { quoted } from '../../magic/sheet';
import { Orb } from '../../orb/Orb';
import type { MainState } from '../../state/mainState';
import type { NoteView } from '../../folders/noteViews';
import { ShareButton } from './ShareButton';

// Notes are shown on the folder page; a cited one is brought into view there.
function showNote(noteId: string) {
  const row = Array.from(document.querySelectorAll<HTMLElement>('[data-note-id]')).find((el) => el.dataset.noteId === noteId);
  row?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  row?.focus?.();
}

const upperFirst = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

function Rich({ text }: { text: string }) {
  return (
    <>
      {boldRuns(text).map((r, i) => (r.bold ? <strong key={i}>{r.text}</strong> : <Fragment key={i}>{r.text}</Fragment>))}
    </>
  );
}

interface Props {
  state: MainState;
  ai: FolderAi;
  folderId: string;
  result: Extract<FolderAiResult, { kind: 'answer' }>;
  views: readonly NoteView[];
}

export function AnswerCard({ state, ai, folderId, result, views }: Props) {
  // Buttons are numbered by the cited notes' order; a number the answer did not cite shows none.
  const order = new Map(result.cited.map((c, i) => [c.number, i + 1]));
  const refButtons = (refs: number[]) =>
    [...new Set(refs)].flatMap((n) => {
      const shown = order.get(n);
      const cited = result.cited[(shown ?? 0) - 1];
      if (!shown || !cited) return [];
      return [
        <button key={n} type="button" className="ask-card__ref" aria-label={`Show note ${shown}`} title={`Note ${shown}`} onClick={() => showNote(cited.noteId)}>
          {shown}
        </button>,
      ];
    });
  const plain = plainAnswer(result.answer);
  return (
    <article className="folders-card ask-card" aria-label="Answer">
      <div className="magic-card__head">
        <Orb mood={result.found ? 'happy' : 'idle'} size={32} />
        <p className="magic-card__instruction">{quoted(result.question)}</p>
        <button type="button" className="icon-button" aria-label="Close" title="Close" onClick={() => ai.dismiss(folderId)}>
          ✕
        </button>
      </div>
      {result.searched && <p className="magic__muted">{`Looked at: ${upperFirst(result.searched)} · ${noteCountText(result.noteCount)}`}</p>}
      <div className="ask-card__text">
        {result.answer.split('\n').map((line, i) => {
          const bullet = /^[-*]\s/.test(line);
          const body = bullet ? line.slice(2) : line;
          return (
            <p key={i} className={bullet ? 'ask-card__bullet' : undefined}>
              {bullet && '• '}
              {answerPieces(body).map((p, j) => ('refs' in p ? <Fragment key={j}>{refButtons(p.refs)}</Fragment> : <Rich key={j} text={p.text} />))}
            </p>
          );
        })}
      </div>
      {!result.found && (
        <button type="button" className="magic__chip" onClick={() => void ai.ask(folderId, result.question, null, true)}>
          Search all notes
        </button>
      )}
      {result.cited.length > 0 && (
        <section className="ask-card__notes" aria-label="From your notes">
          <h4>From your notes</h4>
          <ul>
            {result.cited.map((c, i) => {
              const view = views.find((v) => v.folderId === c.folderId && v.entry.id === c.noteId);
              if (!view) return null;
              return (
                <li key={c.noteId}>
                  <button type="button" className="magic-history__row" onClick={() => showNote(c.noteId)}>
                    <span className="ask-card__ref">{i + 1}</span>
                    <span>
                      <span className="magic__muted">{[view.app, view.day ?? view.entry.timestamp].filter(Boolean).join(' · ')}</span>
                      <span>{noteText(view)}</span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      <div className="magic-card__tools">
        <CopyButton text={plain} copy={(t) => state.copyText(t)} />
        <ShareButton text={plain} state={state} />
      </div>
    </article>
  );
}
