// The AI Magic sheet: which notes, the instruction, and the button that runs it.
import { useMemo, useState } from 'react';
import { Dialog } from '../../controls/Dialog';
import type { NoteView } from '../../folders/noteViews';
import { DEFAULT_INSTRUCTION, INSTRUCTION_MAX, type MagicController } from '../../magic/controller';
import { CHIPS, defaultPeriod, offeredPeriods, periodOption } from '../../magic/sheet';
import type { MagicPeriod } from '../../magic/select';
import { magicWording } from '../../magic/wording';
import { Orb } from '../../orb/Orb';
import { platformStore } from '../../platform/wording';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { useVoice, VoiceMic, voiceMood } from './VoiceMic';

interface Props {
  app: MainApp;
  magic: MagicController;
  scope: string;
  folderName: string | null;
  shown: NoteView[] | null;
  filter: string | null;
  onClose: () => void;
}

export function MagicSheet({ app, magic, scope, folderName, shown, filter, onClose }: Props) {
  const facts = useStore(platformStore);
  const status = useStore(magic.status, (s) => s[scope]);
  const offered = offeredPeriods(shown !== null && shown.length > 0);
  const counts = useMemo(() => {
    const map = new Map<MagicPeriod, number>();
    for (const p of offered) map.set(p, magic.notesFor(scope, p, shown).length);
    return map;
  }, [magic, scope, shown, offered.length]);
  const count = (p: MagicPeriod) => counts.get(p) ?? 0;
  const failed = status?.kind === 'failed' ? status : null;
  const [period, setPeriod] = useState<MagicPeriod>(() => defaultPeriod(offered, count));
  const [instruction, setInstruction] = useState(failed?.instruction ?? '');
  const none = count(period) === 0;
  const voice = useVoice(app);
  const close = () => {
    if (voice.listening) app.voiceInput.cancel();
    onClose();
  };

  const run = () => {
    close();
    void magic.runMagic(scope, period, instruction.trim() || DEFAULT_INSTRUCTION, period === 'shown' ? shown : null, period === 'shown' ? filter : null);
  };

  return (
    <Dialog title="AI Magic" size="small" onClose={close} className="magic-sheet">
      <div className="magic-sheet__head">
        <Orb mood={voiceMood(voice, 'happy')} size={44} />
        <h3>AI Magic</h3>
      </div>
      <p className="magic__muted">
        The Kelvo Engine treats every note in {folderName ?? 'your folders'} as a task: it groups them by subject, puts the most important first and adds its own suggestions.
      </p>
      <fieldset className="magic-sheet__periods">
        <legend>Which notes</legend>
        {offered.map((p) => (
          <label key={p}>
            <input type="radio" name="magic-period" checked={period === p} onChange={() => setPeriod(p)} />
            {periodOption(p, count(p))}
          </label>
        ))}
      </fieldset>
      <label className="magic-sheet__label" htmlFor="magic-instruction">
        What should the Kelvo Engine do?
      </label>
      <textarea
        id="magic-instruction"
        className="magic-sheet__instruction"
        maxLength={INSTRUCTION_MAX}
        placeholder="Say or type it, e.g. “organise today’s work”"
        value={instruction}
        onChange={(e) => setInstruction(e.target.value.slice(0, INSTRUCTION_MAX))}
      />
      <div className="magic-sheet__voice">
        <VoiceMic app={app} typed={instruction} max={INSTRUCTION_MAX} label="Speak your instruction" onText={setInstruction} />
      </div>
      <div className="magic-sheet__chips">
        {CHIPS.map((c) => (
          <button key={c.label} type="button" className="magic__chip" onClick={() => setInstruction(c.instruction)}>
            {c.label}
          </button>
        ))}
      </div>
      <button type="button" className="magic__primary" disabled={none} onClick={run}>
        {none ? 'No notes in this period' : 'Organise with the Kelvo Engine'}
      </button>
      <p className="magic__fine">{magicWording.footer(facts)}</p>
    </Dialog>
  );
}
