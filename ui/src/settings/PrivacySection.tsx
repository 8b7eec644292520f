// Settings → Data and Privacy: whether history is kept, what goes with a polish request, where
// the data goes, and deleting the history (with the missed-applications list) after a question.
import { useState } from 'react';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { Group, IconButton, Row, Switch } from './rows';
import { deleteHistoryQuestion, settingsWording } from './settingsWording';
import { switchStore } from './switches';

export function PrivacySection({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const facts = useStore(platformStore);
  const words = settingsWording(facts);
  const count = useStore(state.history.history, (list) => list.length);
  const [confirming, setConfirming] = useState(false);
  const asking = confirming && count > 0;

  return (
    <>
      <Group>
        <Row
          label={words.storeHistoryLabel}
          detail="Keep past dictations so you can search, copy and polish them again. When off, new dictations aren't saved."
        >
          <Switch store={switchStore(state, 'storeHistory')} label={words.storeHistoryLabel} />
        </Row>
        <Row
          label="Context awareness"
          detail="Tells the Kelvo Engine which app you're dictating into and the text just before your cursor (up to 200 characters), so it matches the tone and carries on your sentence. Never from password fields."
        >
          <Switch store={switchStore(state, 'contextAwareness')} label="Context awareness" />
        </Row>
      </Group>
      <Group title="Where your data goes">
        <Row label={words.audioStaysLabel} detail={words.audioStaysDetail} />
        <Row
          label="Only the text goes to the Kelvo Engine"
          detail="What you said is sent to be rewritten, with your Vocabulary words as spelling hints and, with Context awareness on, the app's name and the text before your cursor. Password fields are never read."
        />
        <Row label="Privacy policy" detail="Everything about your data, in full">
          <button type="button" className="settings-button" onClick={() => state.openLegal('privacy')}>Read</button>
        </Row>
      </Group>
      <Group>
        <Row label="Delete dictation history" detail={words.deleteHistoryDetail}>
          <IconButton icon="✕" label="Delete history" className="settings-button settings-button--danger" disabled={count === 0} onClick={() => setConfirming(true)} />
        </Row>
        {asking && (
          <div className="settings-confirm" role="alertdialog" aria-label="Delete dictation history">
            <p>{deleteHistoryQuestion(count, facts)}</p>
            <div className="settings-confirm__buttons">
              <button type="button" className="settings-button" onClick={() => setConfirming(false)}>Cancel</button>
              <IconButton
                icon="✕"
                label="Delete"
                className="settings-button settings-button--danger"
                onClick={() => {
                  state.clearHistory();
                  setConfirming(false);
                }}
              />
            </div>
          </div>
        )}
      </Group>
    </>
  );
}
