import type { BarController } from './bar/barController';
import { MainWindow } from './screens/MainWindow';
import { VoiceBar } from './screens/VoiceBar';
import { appStore } from './state/appStore';
import { useStore } from './state/useStore';

export function App({ bar }: { bar: BarController | null }) {
  const label = useStore(appStore, (state) => state.windowLabel);
  return label === 'pill' && bar ? <VoiceBar controller={bar} /> : <MainWindow />;
}
