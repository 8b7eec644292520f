import { describe, expect, it } from 'vitest';
import { startMainApplication } from '../state/mainApp';
import { FakeBridge, MemoryStorage, settle } from '../testing/fakes';

describe('launch at login', () => {
  it('turns the switch back off and logs when the core cannot start the app at login', async () => {
    const bridge = new FakeBridge();
    let refusal: string | null = null;
    bridge
      .answer('account_status', () => ({ signed_in: false, email: '', user_id: '', first_name: '', last_name: '' }))
      .answer('debug_log', () => null)
      .answer('set_launch_at_login', () => {
        if (refusal) throw refusal;
        return null;
      });
    const storage = new MemoryStorage();
    const app = await startMainApplication({ storage, session: new MemoryStorage(), invoke: bridge.invoke, listen: bridge.listen, now: () => 0 });
    const login = app.current().settings.launchAtLogin;
    login.set(true);
    await settle();
    expect([login.get(), storage.json('kelvo_launch_at_login')]).toEqual([true, true]);

    login.set(false);
    refusal = "Kelvo Flow isn't running from an .app bundle";
    login.set(true);
    await settle();
    expect([login.get(), storage.json('kelvo_launch_at_login')]).toEqual([false, false]);
    expect(bridge.callsOf('set_launch_at_login').map((a) => a.enabled)).toEqual([false, true, false, true, false]);
    expect(bridge.callsOf('debug_log').map((a) => a.message)).toContain(
      "launch at login not set: Kelvo Flow isn't running from an .app bundle",
    );
    app.stop();
  });
});
