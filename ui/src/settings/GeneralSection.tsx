// Settings → General: the shortcuts, the window's own key, the microphone, languages, updates,
// the welcome setup again, and the way to Help, Write to us and the legal pages.
import type { Hotkey } from '../data/settings';
import { APP_VERSION } from '../data/spaces';
import { FEEDBACK_DEFAULT_KIND } from '../dialogs/feedbackDraft';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { Group, IconButton, Row, Segments } from './rows';
import { settingsWording } from './settingsWording';
import { checkForUpdates, restartToUpdate, updaterView } from './updaterLine';

export function GeneralSection({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const words = settingsWording(useStore(platformStore));
  const hotkey = useStore(state.settings.hotkey);
  const update = updaterView(useStore(state.core, (c) => c.updateState), APP_VERSION);
  const { invoke, log } = state.env;
  const openSound = () => invoke('open_sound_settings', {}).catch((error: unknown) => log(`sound settings not opened: ${String(error)}`));

  return (
    <>
      <Group title="Shortcuts">
        <p className="settings-lead">
          <Segments parts={words.shortcutsLead} />
        </p>
        <ul className="settings-shortcuts">
          {words.shortcuts.map((s) => (
            <li key={s.text}>
              <span className="settings-shortcuts__keys">
                {s.keys.map((k) => (
                  <kbd key={k} className="settings-key">{k}</kbd>
                ))}
              </span>
              <span>{s.text}</span>
            </li>
          ))}
        </ul>
      </Group>
      <Group>
        <Row label="Inside the Kelvo Flow window" detail="The key that starts dictation while this window is in front">
          <select
            className="settings-select"
            aria-label="Inside the Kelvo Flow window"
            value={hotkey}
            onChange={(event) => state.settings.hotkey.set(event.target.value as Hotkey)}
          >
            {words.hotkeyOptions.map((o) => (
              <option key={o.value} value={o.value}>{o.label}</option>
            ))}
          </select>
        </Row>
        <Row label="Microphone" detail={words.microphoneDetail}>
          <button type="button" className="settings-button" onClick={() => void openSound()}>Sound settings</button>
        </Row>
        <Row label="My languages" detail="Detected automatically while you speak">
          <span className="settings-value">Any language you speak</span>
        </Row>
      </Group>
      <Group title="Updates">
        <Row label={update.line}>
          {update.button.action === 'restart' ? (
            <button type="button" className="settings-button settings-button--primary" onClick={() => void restartToUpdate(invoke, log)}>
              Restart to update
            </button>
          ) : (
            <IconButton icon="↻" label={update.button.label} disabled={update.button.disabled} onClick={() => void checkForUpdates(invoke, state.core, log)} />
          )}
        </Row>
      </Group>
      <Group>
        <Row label="Welcome setup" detail={words.welcomeDetail}>
          <button type="button" className="settings-button" onClick={() => app.showWelcomeAgain()}>Show again</button>
        </Row>
      </Group>
      <Group title="About">
        <Row label="Help" detail="Answers to common questions">
          <button type="button" className="settings-button" onClick={() => state.chooseScreen('help')}>Open Help</button>
        </Row>
        <Row label="Write to us" detail="Ideas, problems, anything. Every message is read by the Kelvo Flow team.">
          <button type="button" className="settings-button" onClick={() => state.openFeedback(FEEDBACK_DEFAULT_KIND)}>Write to us</button>
        </Row>
        <Row label="Privacy policy" detail="What happens to your voice, your text and your account">
          <button type="button" className="settings-button" onClick={() => state.openLegal('privacy')}>Read</button>
        </Row>
        <Row label="Terms of use" detail={`Kelvo Flow ${APP_VERSION}`}>
          <button type="button" className="settings-button" onClick={() => state.openLegal('terms')}>Read</button>
        </Row>
      </Group>
    </>
  );
}
