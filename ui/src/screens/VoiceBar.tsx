import './VoiceBar.css';

const LEVEL_BARS = [0.35, 0.6, 0.9, 0.6, 0.35];

export function VoiceBar() {
  return (
    <div className="voice-bar-window">
      <div className="voice-bar" role="status" aria-label="Voice Bar">
        {LEVEL_BARS.map((height, index) => (
          <span key={index} className="voice-bar__level" style={{ height: `${height * 100}%` }} />
        ))}
      </div>
    </div>
  );
}
