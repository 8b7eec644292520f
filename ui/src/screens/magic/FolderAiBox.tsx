// A folder's AI box: ask the folder, the actions under it, and the status or answer below.
import { useState } from 'react';
import type { NoteView } from '../../folders/noteViews';
import type { FolderAi, FolderAiStatus } from '../../magic/folderAi';
import { QUESTION_MAX } from '../../magic/folderNotes';
import { PROBLEM_TEXTS } from '../../magic/problems';
import { untagged } from '../../magic/smartTags';
import { noteCountText } from '../../magic/select';
import { Orb } from '../../orb/Orb';
import type { MainState } from '../../state/mainState';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { useVoice, VoiceMic, voiceMood } from './VoiceMic';
import { AnswerCard } from './AnswerCard';
import { BriefingCard } from './BriefingCard';
import { WriteBar } from './WriteBar';
import { WritingDialog } from './WritingDialog';

const BOX_MAX_PX = 92;

interface Props {
  app: MainApp;
  state: MainState;
  ai: FolderAi;
  folderId: string;
  shown: NoteView[] | null;
  filter: string | null;
  views: readonly NoteView[];
  onOrganise: () => void;
}

export function scopeLine(shown: readonly NoteView[] | null): string {
  if (!shown) return 'Looks through this folder. Filter first to ask about fewer notes.';
  return `Uses the ${shown.length === 1 ? 'note' : noteCountText(shown.length)} shown`;
}

export function workingText(task: FolderAiStatus['task'], count: number): string {
  const notes = noteCountText(count);
  if (task === 'briefing') return `Writing your briefing from ${notes}…`;
  if (task === 'write') return `Writing from ${notes}…`;
  if (task === 'tag') return `Tagging ${notes}…`;
  return `Reading ${notes}…`;
}

export const taggedText = (count: number) => `Smart tags added to ${count} ${count === 1 ? 'note' : 'notes'}.`;

export function FolderAiBox({ app, state, ai, folderId, shown, filter, views, onOrganise }: Props) {
  const status = useStore(ai.status, (s) => s[folderId]);
  const result = useStore(ai.results, (r) => r[folderId]);
  const [question, setQuestion] = useState('');
  const working = status?.kind === 'working';
  const voice = useVoice(app);
  const pageNotes = shown ?? views.filter((v) => v.folderId === folderId);
  const send = () => {
    if (!question.trim() || working) return;
    void ai.ask(folderId, question, shown);
    setQuestion('');
  };
  return (
    <div className="folder-ai">
      <div className="folders-card folder-ai__box">
        <Orb mood={voiceMood(voice, working ? 'thinking' : 'idle')} size={28} />
        <textarea
          rows={1}
          className="folder-ai__question"
          placeholder="Ask your folder…"
          maxLength={QUESTION_MAX}
          value={question}
          onChange={(e) => {
            setQuestion(e.target.value.slice(0, QUESTION_MAX));
            e.target.style.height = 'auto';
            e.target.style.height = `${Math.min(e.target.scrollHeight, BOX_MAX_PX)}px`;
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              send();
            }
          }}
        />
        <button type="button" className="magic__chip" disabled={!question.trim()} onClick={send}>
          Ask
        </button>
      </div>
      <div className="folder-ai__voice">
        <VoiceMic app={app} typed={question} max={QUESTION_MAX} label="Speak your question" onText={setQuestion} />
      </div>
      <div className="magic-sheet__chips">
        <button type="button" className="magic__chip" disabled={working} onClick={() => void ai.briefing(folderId, shown, filter)}>
          Weekly briefing
        </button>
        <button type="button" className="magic__chip" disabled={working} onClick={() => ai.startPicking(folderId)}>
          Write from notes
        </button>
        <button type="button" className="magic__chip" onClick={onOrganise}>
          Organise
        </button>
        {pageNotes.some(untagged) && (
          <button type="button" className="magic__chip" disabled={working} onClick={() => void ai.tag(folderId, pageNotes)}>
            Smart tags
          </button>
        )}
      </div>
      <p className="magic__muted">{scopeLine(shown)}</p>
      <WriteBar ai={ai} folderId={folderId} views={views} />
      {status?.kind === 'working' && (
        <div className="folders-card magic-card magic-card--working" role="status">
          <Orb mood="thinking" size={32} />
          <p>{workingText(status.task, status.noteCount)}</p>
          <button type="button" className="magic__chip" onClick={() => ai.dismiss(folderId)}>
            Stop
          </button>
        </div>
      )}
      {status?.kind === 'failed' && (
        <div className="folders-card magic-card magic-card--failed" role="alert">
          <Orb mood="oops" size={32} />
          <h3>AI Magic didn’t finish</h3>
          <p>{PROBLEM_TEXTS[status.problem]}</p>
          <div className="magic__buttons">
            <button type="button" className="magic__chip" onClick={() => ai.dismiss(folderId)}>
              Close
            </button>
            {status.problem === 'sign_in' ? (
              <button type="button" className="magic__chip" onClick={() => state.openSettings('account')}>
                Sign in
              </button>
            ) : (
              status.problem !== 'not_yet' && (
                <button type="button" className="magic__chip" onClick={() => ai.retry(folderId)}>
                  Try again
                </button>
              )
            )}
          </div>
        </div>
      )}
      {!status && result?.kind === 'answer' && <AnswerCard state={state} ai={ai} folderId={folderId} result={result} views={views} />}
      {!status && result?.kind === 'briefing' && <BriefingCard ai={ai} folderId={folderId} result={result} />}
      {!status && result?.kind === 'written' && <WritingDialog state={state} ai={ai} folderId={folderId} result={result} />}
      {!status && result?.kind === 'tagged' && (
        <div className="folders-card magic-card" role="status">
          <Orb mood="happy" size={32} />
          <p>{taggedText(result.count)}</p>
          <button type="button" className="magic__chip" onClick={() => ai.dismiss(folderId)}>
            Close
          </button>
        </div>
      )}
    </div>
  );
}
