import { MainWindow } from './screens/MainWindow';
import { VoiceBar } from './screens/VoiceBar';
import { appStore } from './state/appStore';
import { useStore } from './state/useStore';

export function App() {
  const label = useStore(appStore, (state) => state.windowLabel);
  return label === 'pill' ? <VoiceBar /> : <MainWindow />;
}
