// An AI Magic answer drawn from its lines: tasks as check boxes, headings, bullets, numbers.
import { Fragment } from 'react';
import { boldRuns, type MagicLine } from '../../magic/markdown';
import { Orb } from '../../orb/Orb';

function Rich({ text }: { text: string }) {
  return (
    <>
      {boldRuns(text).map((run, i) => (run.bold ? <strong key={i}>{run.text}</strong> : <Fragment key={i}>{run.text}</Fragment>))}
    </>
  );
}

export function MagicText({ lines, done, onToggle }: { lines: readonly MagicLine[]; done: (task: number) => boolean; onToggle?: (task: number) => void }) {
  return (
    <div className="magic-text">
      {lines.map((line, i) => {
        switch (line.kind) {
          case 'gap':
            return <div key={i} className="magic-text__gap" />;
          case 'heading':
            return (
              <h4 key={i} className="magic-text__heading">
                {line.idea && <Orb mood="idea" size={18} className="magic-text__idea" />}
                <Rich text={line.text} />
              </h4>
            );
          case 'task': {
            const checked = done(line.task);
            return (
              <label key={i} className={`magic-text__task${checked ? ' magic-text__task--done' : ''}`}>
                <input
                  type="checkbox"
                  checked={checked}
                  disabled={!onToggle}
                  aria-label={checked ? 'Done' : 'Not done'}
                  onChange={() => onToggle?.(line.task)}
                />
                <span>
                  <Rich text={line.text} />
                </span>
              </label>
            );
          }
          case 'bullet':
            return (
              <p key={i} className="magic-text__bullet" style={{ paddingLeft: line.depth ? 18 : 0 }}>
                • <Rich text={line.text} />
              </p>
            );
          case 'numbered':
            return (
              <p key={i} className="magic-text__numbered">
                {line.number}. <Rich text={line.text} />
              </p>
            );
          case 'paragraph':
            return (
              <p key={i} className="magic-text__paragraph">
                <Rich text={line.text} />
              </p>
            );
        }
      })}
    </div>
  );
}
