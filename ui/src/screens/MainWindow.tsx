import { mainAppStore } from '../state/mainAppStore';
import { useStore } from '../state/useStore';
import { Home } from './Home';
import './MainWindow.css';
import { useWindowKeys } from './useWindowKeys';

export function MainWindow() {
  const app = useStore(mainAppStore);
  useWindowKeys(app);
  return (
    <main className={app ? 'main-window main-window--ready' : 'main-window'}>
      <h1 className="main-window__title">Kelvo Flow</h1>
      {app && <Home app={app} />}
    </main>
  );
}
