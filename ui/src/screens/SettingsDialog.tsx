// The Settings dialog: the sections' navigation, the footer with the version, and the open
// section's title above its body.
import { useLayoutEffect, useRef } from 'react';
import { AccountSection } from '../account/AccountSection';
import { Dialog } from '../controls/Dialog';
import { APP_VERSION } from '../data/spaces';
import type { MainApp } from '../state/mainApp';
import { settingsSection, SETTINGS_GROUPS } from '../state/navigation';
import { useStore } from '../state/useStore';
import { CodingSection } from '../settings/CodingSection';
import { EngineSection } from '../settings/EngineSection';
import { FoldersSection } from '../settings/FoldersSection';
import { GeneralSection } from '../settings/GeneralSection';
import { PrivacySection } from '../settings/PrivacySection';
import { SystemSection } from '../settings/SystemSection';
import '../settings/settings.css';
import './SettingsDialog.css';

export function SettingsDialog({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const section = settingsSection(useStore(state.settingsSection));
  const body = useRef<HTMLDivElement>(null);
  // Back at the remembered place when Settings returns from Write to us or a legal page.
  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = state.settingsScroll.get();
  }, [state, section.id]);
  const choose = (id: string) => {
    state.settingsScroll.set(0);
    state.settingsSection.set(id);
  };
  return (
    <Dialog title="Settings" size="large" onClose={state.closeSettings} className="settings">
      <nav className="settings__nav" aria-label="Settings sections">
        {SETTINGS_GROUPS.map((group) => (
          <div key={group.heading} className="settings__group">
            <p className="settings__heading">{group.heading}</p>
            {group.sections.map((s) => (
              <button
                key={s.id}
                type="button"
                className="settings__item"
                aria-current={s.id === section.id ? 'page' : undefined}
                onClick={() => choose(s.id)}
              >
                {s.title}
              </button>
            ))}
          </div>
        ))}
        <p className="settings__footer">Kelvo Flow v{APP_VERSION}</p>
      </nav>
      <div className="settings__body" ref={body} onScroll={(event) => state.settingsScroll.set(event.currentTarget.scrollTop)}>
        <div className="settings__top">
          <h2>{section.title}</h2>
          <button type="button" className="icon-button" title="Close settings" aria-label="Close settings" onClick={state.closeSettings}>
            ✕
          </button>
        </div>
        <div className="settings__section" data-section={section.id}>
          <SectionBody app={app} id={section.id} />
        </div>
      </div>
    </Dialog>
  );
}

function SectionBody({ app, id }: { app: MainApp; id: string }) {
  switch (id) {
    case 'system':
      return <SystemSection app={app} />;
    case 'ai':
      return <EngineSection app={app} />;
    case 'notetaker':
      return <FoldersSection app={app} />;
    case 'vibe':
      return <CodingSection />;
    case 'account':
      return <AccountSection app={app} />;
    case 'privacy':
      return <PrivacySection app={app} />;
    default:
      return <GeneralSection app={app} />;
  }
}
