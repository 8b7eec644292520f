// Settings → Kelvo Engine: whether the service answers (asked each time the section opens) and
// the switch that keeps dictations on this machine.
import { useEffect } from 'react';
import { Orb } from '../orb/Orb';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { Group, IconButton, Row, Switch } from './rows';
import { settingsWording } from './settingsWording';
import { switchStore } from './switches';

export function EngineSection({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const words = settingsWording(useStore(platformStore));
  const online = useStore(app.flow.view, (v) => v.engineOnline);
  useEffect(() => {
    void app.checkEngine();
  }, [app]);
  const mood = online === null ? 'thinking' : online ? 'idle' : 'oops';
  return (
    <>
      <div className="settings-engine">
        <Orb size={64} mood={mood} />
        <p className="settings-lead">{words.engineLead}</p>
      </div>
      <Group>
        <Row label="Kelvo Engine" detail={online === false ? words.engineOffline : "Every dictation is rewritten before it's pasted"}>
          {online === null ? (
            <span className="settings-status settings-status--unknown">Checking…</span>
          ) : online ? (
            <span className="settings-status settings-status--ok"><span aria-hidden="true">●</span> Connected</span>
          ) : (
            <span className="settings-status settings-status--off"><span aria-hidden="true">●</span> Offline</span>
          )}
          <IconButton icon="↻" label="Check again" onClick={() => void app.checkEngine()} />
        </Row>
        <Row label="Rewrite every dictation" detail="Turn off to paste only a basic clean-up, without sending anything to the Kelvo Engine">
          <Switch store={switchStore(state, 'aiPolish')} label="Rewrite every dictation" />
        </Row>
      </Group>
    </>
  );
}
