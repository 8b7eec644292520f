// The microphone of the AI text fields: speak into the field, with the voice input's status line.
import { voiceInputStatus } from '../../flow/voiceInput';
import type { VoiceInputView } from '../../flow/types';
import type { OrbMood } from '../../orb/orbMath';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';

export function voiceMood(voice: VoiceInputView, otherwise: OrbMood): OrbMood {
  if (voice.listening) return 'listening';
  if (voice.transcribing) return 'thinking';
  return otherwise;
}

export function useVoice(app: MainApp): VoiceInputView {
  return useStore(app.flow.view, (v) => v.voiceInput);
}

interface Props {
  app: MainApp;
  typed: string;
  max: number;
  label: string;
  onText: (text: string) => void;
  disabled?: boolean;
}

export function VoiceMic({ app, typed, max, label, onText, disabled = false }: Props) {
  const voice = useVoice(app);
  return (
    <>
      <button
        type="button"
        className={voice.listening ? 'magic__chip magic__mic--on' : 'magic__chip'}
        disabled={voice.transcribing || disabled}
        onClick={() => app.voiceInput.toggle(typed, (text) => onText(text.slice(0, max)))}
      >
        {voice.listening ? 'Stop' : label}
      </button>
      <span role="status" className="magic__muted">
        {voiceInputStatus(voice)}
      </span>
    </>
  );
}
