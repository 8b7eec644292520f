import { describe, expect, it } from 'vitest';
import { testEnv } from '../data/testEnv';
import { settle } from '../testing/fakes';
import { createMainState } from './mainState';

describe('Write to us and the legal pages', () => {
  it('set Settings aside and bring it back at its section when they close', () => {
    const st = createMainState(testEnv(), {});
    st.page.set('notetaker');
    st.openSettings('account');
    st.settingsScroll.set(320);
    st.openLegal('privacy');
    expect([st.page.get(), st.legalPage.get()]).toEqual(['notetaker', 'privacy']);
    st.openFeedback('bug', 'what the engine wrote');
    expect(st.feedback.get()).toEqual({ kind: 'bug', attachment: 'what the engine wrote' });
    st.closeFeedback();
    expect(st.page.get()).toBe('notetaker');
    st.closeLegal();
    expect([st.page.get(), st.settingsSection.get(), st.legalPage.get(), st.settingsScroll.get()]).toEqual(['settings', 'account', null, 320]);
    // opened afresh, Settings starts at the top
    st.closeSettings();
    st.openSettings('account');
    expect(st.settingsScroll.get()).toBe(0);
  });

  it('open only the two legal pages, and leave the screen alone when Settings was closed', () => {
    const st = createMainState(testEnv(), {});
    st.openLegal('../secrets');
    expect(st.legalPage.get()).toBeNull();
    st.openFeedback('idea');
    st.closeFeedback();
    expect([st.page.get(), st.feedback.get()]).toEqual(['dictation', null]);
  });

  it('open links through the core and log a refusal', async () => {
    const env = testEnv();
    env.bridge.answer('open_link', (a) => (String(a.url).startsWith('https:') ? null : Promise.reject('bad_request: open_link: only http, https and mailto addresses are opened')));
    const st = createMainState(env, {});
    await st.openLink('https://example.com');
    await st.openLink('file:///etc/passwd');
    await settle();
    expect(env.bridge.callsOf('open_link').map((a) => a.url)).toEqual(['https://example.com', 'file:///etc/passwd']);
    expect(env.logged).toEqual(['open link failed: bad_request: open_link: only http, https and mailto addresses are opened']);
  });

  it('a screen chosen in the sidebar closes the legal page for good: Settings set aside for it stays closed', () => {
    const st = createMainState(testEnv(), {});
    st.page.set('insights');
    st.openSettings('privacy');
    expect(st.screenBehindSettings()).toBe('insights');
    st.openLegal('terms');
    st.chooseScreen('dictionary');
    expect([st.page.get(), st.legalPage.get()]).toEqual(['dictionary', null]);
    // Write to us opened and closed later must not bring back the Settings of that legal page.
    st.openFeedback('idea');
    st.closeFeedback();
    expect(st.page.get()).toBe('dictionary');
  });

  it('closing Settings returns to the screen under it', () => {
    const st = createMainState(testEnv(), {});
    st.page.set('help');
    st.openSettings('general');
    st.openSettings('account');
    st.closeSettings();
    expect([st.page.get(), st.screenBehindSettings()]).toEqual(['help', 'help']);
  });
});
