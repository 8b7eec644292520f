// The sidebar's setup card: what this machine still needs before dictation works everywhere.
import { platformStore } from '../platform/wording';
import type { MainApp } from '../state/mainApp';
import { setupAction, setupCard, type SetupStepId } from '../state/setupCard';
import { useStore } from '../state/useStore';

export function SetupCard({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const permissions = useStore(state.core, (c) => c.permissions);
  const history = useStore(state.history.history);
  const facts = useStore(platformStore);
  const card = setupCard(permissions, history, facts, state.env.now());
  if (card.hidden) return null;
  const act = (id: SetupStepId) => {
    const action = setupAction(id, permissions);
    if (action.kind === 'home') {
      state.chooseScreen('dictation');
      return;
    }
    state.env.invoke(action.cmd, action.args as never).catch((error: unknown) => state.env.log(`setup: ${action.cmd} failed: ${String(error)}`));
  };
  return (
    <div className="side-card side-card--setup" role="region" aria-label="Set up Kelvo Flow">
      <strong>Set up Kelvo Flow</strong>
      <div className="side-card__progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={card.progress}>
        <span style={{ width: `${card.progress}%` }} />
      </div>
      <ul>
        {card.steps.map((step) => (
          <li key={step.id}>
            <button type="button" className={step.done ? 'side-card__step side-card__step--done' : 'side-card__step'} disabled={step.done} onClick={() => act(step.id)}>
              <span aria-hidden="true">{step.done ? '✓' : '○'}</span> {step.label}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
