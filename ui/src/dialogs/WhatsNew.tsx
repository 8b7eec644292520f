// What's new: the news of the versions since the one last acknowledged, shown once the welcome
// setup and the notes choice are out of the way; only "Got it" closes it.
import { Dialog } from '../controls/Dialog';
import { Orb } from '../orb/Orb';
import type { MainApp } from '../state/mainApp';
import { useStore } from '../state/useStore';
import { acknowledgeNews, newsHeadline, newsItems, whatsNewGate } from './news';
import './dialogs.css';

export function WhatsNew({ app }: { app: MainApp }) {
  const { env } = app.current();
  const gate = whatsNewGate(app, env.storage, env.log);
  const news = useStore(gate.news);
  const welcomeOpen = useStore(app.welcomeOpen);
  const notesChoice = useStore(app.shell, (s) => s.notesChoice);
  if (news.length === 0 || welcomeOpen || notesChoice) return null;
  const gotIt = () => {
    acknowledgeNews(env.storage, env.log);
    gate.news.set([]);
  };
  return (
    <Dialog title="What's new in Kelvo Flow" size="small" closeOnlyByButton onClose={gotIt} className="whats-new">
      <div className="whats-new__head">
        <Orb size={64} mood="celebrate" />
        <p className="dlg-pill">{newsHeadline(news)}</p>
        <h2 className="dlg-title">What's new in Kelvo Flow</h2>
      </div>
      <ul className="whats-new__items">
        {newsItems(news).map((item) => (
          <li key={item.title}>
            <strong>{item.title}</strong>
            <span>{item.text}</span>
          </li>
        ))}
      </ul>
      <div className="dlg-actions">
        <button type="button" className="dlg-primary" onClick={gotIt}>
          Got it
        </button>
      </div>
    </Dialog>
  );
}
