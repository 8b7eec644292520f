// Writing Style: the polish style for each kind of app.
import { useState } from 'react';
import type { StyleCategory } from '../../text';
import { STYLE_CHOICES, STYLE_TABS, stylesPaused } from '../../personal/writingStyle';
import type { MainApp } from '../../state/mainApp';
import { useStore } from '../../state/useStore';
import { Banner, ScreenHead, Tabs } from './parts';
import './WritingStyle.css';

const TABS = STYLE_TABS.map((t) => [t.category, t.label] as [StyleCategory, string]);

export function WritingStyle({ app }: { app: MainApp }) {
  const state = useStore(app.shell, (s) => s.state);
  const styles = state.styles;
  const byCategory = useStore(styles.styleByCategory);
  const autoId = useStore(styles.autoTransformId);
  // The list of modes is read through transforms(): this re-renders when the user's modes change.
  useStore(styles.userTransforms);
  const [category, setCategory] = useState<StyleCategory>('personal');
  const tab = STYLE_TABS.find((t) => t.category === category) ?? STYLE_TABS[0];
  const current = byCategory[tab.category];
  return (
    <section className="personal writing-style" aria-label="Writing Style">
      <ScreenHead title="Writing Style" />
      <Tabs tabs={TABS} current={tab.category} onChange={setCategory} />
      <Banner heading={tab.applies}>
        <div className="personal__banner-row">
          {tab.apps.map((name) => (
            <span key={name} className="personal__chip">
              {name}
            </span>
          ))}
        </div>
        <p className="personal__banner-text writing-style__note">
          Kelvo Flow sees which app you're dictating into and writes in the style you pick here, in whatever language you speak.
        </p>
      </Banner>
      {stylesPaused(autoId, styles.transforms()) && (
        <div className="writing-style__paused" role="note">
          <span>A rewrite mode is applied to every dictation right now, so these styles are paused.</span>
          <button type="button" className="personal__button" onClick={() => state.page.set('transforms')}>
            Change in Rewrite Modes
          </button>
        </div>
      )}
      <div className="writing-style__choices" role="radiogroup" aria-label={tab.label}>
        {STYLE_CHOICES.map((choice) => (
          <button
            key={choice.style}
            type="button"
            role="radio"
            aria-checked={current === choice.style}
            className="writing-style__choice"
            onClick={() => styles.setCategoryStyle(tab.category, choice.style)}
          >
            <span className="writing-style__name">{choice.name}</span>
            <span className="writing-style__description">{choice.description}</span>
            <span className="writing-style__bubble">{tab.examples[choice.style]}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
