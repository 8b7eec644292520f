// A store environment over in-memory storage and a fake bridge, for tests.
import { MACOS_FACTS, type PlatformFacts } from '../platform/wording';
import { FakeBridge, MemoryStorage } from '../testing/fakes';
import type { StoreEnv } from './env';

export interface TestEnv extends StoreEnv {
  storage: MemoryStorage;
  bridge: FakeBridge;
  logged: string[];
  clock: { ms: number };
  facts: PlatformFacts;
}

export function testEnv(patch: Partial<Pick<StoreEnv, 'spaceId' | 'spaceEmail'>> & { storage?: MemoryStorage; ms?: number } = {}): TestEnv {
  const bridge = new FakeBridge();
  const clock = { ms: patch.ms ?? new Date(2026, 2, 14, 10, 30).getTime() };
  const logged: string[] = [];
  const env: TestEnv = {
    storage: patch.storage ?? new MemoryStorage(),
    spaceId: patch.spaceId ?? '',
    spaceEmail: patch.spaceEmail ?? '',
    now: () => clock.ms,
    invoke: bridge.invoke,
    log: (m) => logged.push(m),
    platform: () => env.facts,
    locale: 'en-GB',
    bridge,
    logged,
    clock,
    facts: MACOS_FACTS,
  };
  return env;
}
