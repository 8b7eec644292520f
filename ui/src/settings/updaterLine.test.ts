import { describe, expect, it } from 'vitest';
import type { UpdateState } from '../bridge/commands';
import { testEnv } from '../data/testEnv';
import { createMainState } from '../state/mainState';
import { checkForUpdates, updaterView } from './updaterLine';

const state = (phase: string, patch: Partial<UpdateState> = {}): UpdateState => ({
  phase, version: null, progress: null, error: null, checked_at: null, ...patch,
});

describe('the updater line', () => {
  it.each<[string, UpdateState | null, string, string, 'restart' | 'check', boolean]>([
    ['before the core answered', null, 'Kelvo Flow 1.3.7. New versions install by themselves.', 'Check for updates', 'check', false],
    ['idle', state('idle'), 'Kelvo Flow 1.3.7. New versions install by themselves.', 'Check for updates', 'check', false],
    ['checking', state('checking'), 'Checking for a new version…', 'Checking…', 'check', true],
    ['downloading, size unknown', state('downloading', { version: '1.4.0' }), 'Downloading Kelvo Flow 1.4.0…', 'Check for updates', 'check', true],
    ['downloading at 0.426', state('downloading', { version: '1.4.0', progress: 0.426 }), 'Downloading Kelvo Flow 1.4.0… 43%', 'Check for updates', 'check', true],
    ['downloading at 0', state('downloading', { version: '1.4.0', progress: 0 }), 'Downloading Kelvo Flow 1.4.0… 0%', 'Check for updates', 'check', true],
    ['ready', state('ready', { version: '1.4.0' }), 'Kelvo Flow 1.4.0 is installed. Restart to start using it.', 'Restart to update', 'restart', false],
    ['up to date', state('up_to_date', { checked_at: 1 }), 'Kelvo Flow 1.3.7 is the latest version.', 'Check for updates', 'check', false],
    ['failed without internet', state('failed', { error: 'no_internet' }), "Couldn't check: no internet connection. Kelvo Flow tries again later.", 'Check for updates', 'check', false],
    ['failed otherwise', state('failed', { error: 'failed' }), "Couldn't check for updates just now. Kelvo Flow tries again later.", 'Check for updates', 'check', false],
    ['an unknown phase', state('sleeping'), 'Kelvo Flow 1.3.7. New versions install by themselves.', 'Check for updates', 'check', false],
  ])('%s', (_what, s, line, label, action, disabled) => {
    expect(updaterView(s, '1.3.7')).toEqual({ line, button: { action, label, disabled } });
  });
});

describe('checking for updates', () => {
  async function check(answer: () => unknown) {
    const env = testEnv();
    env.bridge.answer('update_check', answer);
    const st = createMainState(env);
    st.core.set((c) => ({ ...c, updateState: state('up_to_date', { checked_at: 5 }) }));
    const seen: string[] = [];
    st.core.subscribe(() => seen.push(st.core.get().updateState?.phase ?? ''));
    await checkForUpdates(env.invoke, st.core, env.log);
    return { update: st.core.get().updateState, seen, logged: env.logged };
  }

  it('shows checking at once and takes the answer as the state', async () => {
    const ready = state('ready', { version: '1.4.0', checked_at: 9 });
    const { update, seen } = await check(() => ready);
    expect(seen).toEqual(['checking', 'ready']);
    expect(update).toEqual(ready);
  });

  it.each([
    ['a failed command', () => Promise.reject('no_internet: offline'), 'update check failed: no_internet: offline'],
    ['an answer that is no state', () => 'yes', 'update check: unreadable answer'],
  ])('ends failed with error "failed" after %s, and logs it', async (_what, answer, line) => {
    const { update, seen, logged } = await check(answer);
    expect(seen).toEqual(['checking', 'failed']);
    expect(update).toEqual(state('failed', { error: 'failed', checked_at: 5 }));
    expect(logged).toContain(line);
  });
});
