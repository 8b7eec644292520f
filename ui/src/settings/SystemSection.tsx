// Settings → System: start at login, the Voice Bar, the fn key's system function (macOS), the
// permissions with their buttons, and the dictation sounds.
import type { PermissionReport } from '../bridge/commands';
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { permissionRows, runPermissionAction } from './permissions';
import { Group, IconButton, Row, Switch } from './rows';
import { settingsWording } from './settingsWording';
import { switchStore } from './switches';
import { dedicateFnKey, openKeyboardSettings } from './systemActions';

export function SystemSection({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const facts = useStore(platformStore);
  const words = settingsWording(facts);
  const rows = permissionRows(useStore(state.core, (c) => c.permissions), facts);
  const setPermissions = (permissions: PermissionReport) => state.core.set((c) => ({ ...c, permissions }));

  return (
    <>
      <Group title="App settings">
        <Row label="Launch app at login" detail={words.launchAtLoginDetail}>
          <Switch store={switchStore(state, 'launchAtLogin')} label="Launch app at login" />
        </Row>
        <Row label="Show the Voice Bar at all times" detail={words.idleBarDetail}>
          <Switch store={switchStore(state, 'showIdleBar')} label="Show the Voice Bar at all times" />
        </Row>
        {words.fnKeyFix && (
          <Row
            label="Fn / Globe key"
            detail="Sets macOS “Press 🌐 key to” Do Nothing, so the emoji picker and Apple Dictation don't take the fn key."
          >
            <button type="button" className="settings-button" onClick={() => void dedicateFnKey(app)}>Dedicate to Kelvo Flow</button>
            <IconButton icon="↗" label="Keyboard settings" onClick={() => void openKeyboardSettings(app)} />
          </Row>
        )}
      </Group>
      <Group title="Permissions" action={<IconButton icon="↻" label="Check again" onClick={() => void app.refreshPermissions()} />}>
        {rows.map((row) => (
          <Row key={row.id} label={row.label} detail={row.detail}>
            <span className={`settings-status settings-status--${row.ok === null ? 'unknown' : row.ok ? 'ok' : 'off'}`}>{row.status}</span>
            {row.button && (
              <button
                type="button"
                className="settings-button"
                onClick={() => void runPermissionAction(state.env.invoke, row.button!.action, app.refreshPermissions, setPermissions, state.env.log)}
              >
                {row.button.label}
              </button>
            )}
          </Row>
        ))}
      </Group>
      <Group title="Sound">
        <Row label="Dictation sounds" detail="Play a sound when dictation starts and stops">
          <Switch store={switchStore(state, 'sounds')} label="Dictation sounds" />
        </Row>
      </Group>
    </>
  );
}
