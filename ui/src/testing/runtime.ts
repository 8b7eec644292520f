// The page runs in web views that all have Web Crypto as a global; Node.js has it there only
// from version 19 (Debian 12 ships 18), so the tests give it the same object.
import { webcrypto } from 'node:crypto';

if (!globalThis.crypto) Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true });
