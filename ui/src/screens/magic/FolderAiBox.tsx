// A folder's AI box: ask the folder, the actions under it, and the status or answer below.
import { useState } from 'react';
import type { NoteView } from '../../folders/noteViews';
import type { FolderAi } from '../../magic/folderAi';
import { QUESTION_MAX } from '../../magic/folderNotes';
import { PROBLEM_TEXTS } from '../../magic/problems';
import { noteCountText } from '../../magic/select';
import { Orb } from '../../orb/Orb';
import type { MainState } from '../../state/mainState';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { useVoice, VoiceMic, voiceMood } from './VoiceMic';
import { AnswerCard } from './AnswerCard';
import { BriefingCard } from './BriefingCard';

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

export function FolderAiBox({ app, state, ai, folderId, shown, filter, views, onOrganise }: Props) {
  const status = useStore(ai.status, (s) => s[folderId]);
  const result = useStore(ai.results, (r) => r[folderId]);
  const [question, setQuestion] = useState('');
  const working = status?.kind === 'working';
  const voice = useVoice(app);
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
        <button type="button" className="magic__chip" onClick={onOrganise}>
          Organise
        </button>
      </div>
      <p className="magic__muted">{scopeLine(shown)}</p>
      {status?.kind === 'working' && (
        <div className="folders-card magic-card magic-card--working" role="status">
          <Orb mood="thinking" size={32} />
          <p>{status.task === 'briefing' ? `Writing your briefing from ${noteCountText(status.noteCount)}…` : `Reading ${noteCountText(status.noteCount)}…`}</p>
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
    </div>
  );
}
