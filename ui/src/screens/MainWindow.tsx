// The main window: the sidebar, the top bar and one screen (or the legal page in its place),
// with the dialogs above in their order: Settings, Write to us, the status toast, What's new,
// then over the whole window the welcome setup and the notes choice.
import { NotesChoice } from '../account/NotesChoice';
import { LegalPage } from '../dialogs/LegalPage';
import { WhatsNew } from '../dialogs/WhatsNew';
import { WriteToUs } from '../dialogs/WriteToUs';
import type { MainApp } from '../state/mainApp';
import { mainAppStore } from '../state/mainAppStore';
import type { ScreenId } from '../state/mainState';
import { screenLabel } from '../state/navigation';
import { useStore } from '../state/useStore';
import { Folders } from './folders/Folders';
import { Help } from './Help';
import { Drafts } from './personal/Drafts';
import { QuickPhrases } from './personal/QuickPhrases';
import { RewriteModes } from './personal/RewriteModes';
import { Vocabulary } from './personal/Vocabulary';
import { WritingStyle } from './personal/WritingStyle';
import { Home } from './Home';
import './MainWindow.css';
import { SettingsDialog } from './SettingsDialog';
import { Sidebar } from './Sidebar';
import { Stats } from './Stats';
import { StatusToast } from './StatusToast';
import { TopBar } from './TopBar';
import { useWindowKeys } from './useWindowKeys';
import { WelcomeSetup } from '../welcome/WelcomeSetup';

export function MainWindow() {
  const app = useStore(mainAppStore);
  useWindowKeys(app);
  if (!app) {
    return (
      <main className="main-window main-window--starting">
        <h1 className="main-window__title">Kelvo Flow</h1>
      </main>
    );
  }
  return <Rebuilt app={app} />;
}

// A new account space resets every screen, so nothing of the last one stays on screen. The
// welcome setup outlives it (signing in from the setup builds a new space); the notes choice
// that a sign-in may raise stands above the setup.
function Rebuilt({ app }: { app: MainApp }) {
  const generation = useStore(app.shell, (s) => s.generation);
  return (
    <>
      <Frame key={generation} app={app} />
      <WelcomeSetup app={app} />
      <NotesChoice app={app} />
    </>
  );
}

export function Frame({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const page = useStore(state.page);
  const legalPage = useStore(state.legalPage);
  const notesChoice = useStore(app.shell, (s) => s.notesChoice);
  // What's new waits for the welcome setup and the notes choice.
  const welcomeOpen = useStore(app.welcomeOpen);
  const screen = page === 'settings' ? state.screenBehindSettings() : page;
  return (
    <div className="main-window">
      <Sidebar app={app} current={legalPage ? null : screen} />
      <div className="main-window__body">
        <TopBar app={app} />
        <main className="main-window__screen">{legalPage ? <LegalPage app={app} /> : <Screen app={app} id={screen} />}</main>
      </div>
      {page === 'settings' && <SettingsDialog app={app} />}
      <WriteToUs app={app} />
      <StatusToast app={app} />
      {!welcomeOpen && !notesChoice && <WhatsNew app={app} />}
    </div>
  );
}

function Screen({ app, id }: { app: MainApp; id: ScreenId }) {
  switch (id) {
    case 'dictation':
      return <Home app={app} />;
    case 'notetaker':
      return <Folders app={app} />;
    case 'insights':
      return <Stats app={app} />;
    case 'help':
      return <Help app={app} />;
    case 'dictionary':
      return <Vocabulary app={app} />;
    case 'snippets':
      return <QuickPhrases app={app} />;
    case 'style':
      return <WritingStyle app={app} />;
    case 'transforms':
      return <RewriteModes app={app} />;
    case 'scratchpad':
      return <Drafts app={app} />;
    default:
      // Screens built later show their title meanwhile.
      return (
        <section className="screen-placeholder" aria-label={screenLabel(id)}>
          <h2>{screenLabel(id)}</h2>
        </section>
      );
  }
}
