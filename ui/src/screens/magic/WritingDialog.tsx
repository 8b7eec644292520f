// A writing from picked notes: its format, title and text, copy, share and "Save as a note".
import { CopyButton } from '../../controls/CopyButton';
import { Dialog } from '../../controls/Dialog';
import type { FolderAi, FolderAiResult } from '../../magic/folderAi';
import { asTaskList, FORMAT_NAMES, fromText, writingLines, writingNote } from '../../magic/writing';
import { Orb } from '../../orb/Orb';
import type { MainState } from '../../state/mainState';
import { MagicText } from './MagicText';
import { ShareButton } from './ShareButton';

type Written = Extract<FolderAiResult, { kind: 'written' }>;

export function WritingDialog({ state, ai, folderId, result }: { state: MainState; ai: FolderAi; folderId: string; result: Written }) {
  const { writing } = result;
  const name = FORMAT_NAMES[writing.format];
  const plain = writingNote(writing);
  const lines = writingLines(writing);
  return (
    <Dialog title={name} onClose={() => ai.dismiss(folderId)} className="writing-dialog">
      <div className="writing-dialog__head">
        <Orb mood="celebrate" size={40} />
        <div>
          <h3>{name}</h3>
          <p className="magic__muted">{fromText(result.noteCount)}</p>
        </div>
        <button type="button" className="magic__chip" aria-label="Close" onClick={() => ai.dismiss(folderId)}>
          ✕
        </button>
      </div>
      {writing.title && (
        <p className="writing-dialog__title">
          <span className="magic__muted">{writing.format === 'email' ? 'Subject' : 'Title'}</span> <strong>{writing.title}</strong>
        </p>
      )}
      {asTaskList(writing.format) ? (
        <MagicText lines={lines} done={(task) => lines.some((l) => l.kind === 'task' && l.task === task && l.checked)} />
      ) : (
        <div className="writing-dialog__text">
          {writing.text.split('\n').map((line, i) => (
            <p key={i}>{line}</p>
          ))}
        </div>
      )}
      <div className="magic-card__tools">
        <CopyButton text={plain} copy={(t) => state.copyText(t)} />
        <ShareButton text={plain} state={state} />
        <button type="button" className="magic__chip" disabled={result.saved} onClick={() => ai.saveWriting(folderId)}>
          {result.saved ? 'Saved in this folder' : 'Save as a note'}
        </button>
      </div>
    </Dialog>
  );
}
