// The account texts say "this Mac" on macOS and "this computer" elsewhere.
import type { PlatformFacts } from '../platform/wording';

export function machineWord(facts: PlatformFacts): string {
  return facts.os === 'linux' ? 'computer' : 'Mac';
}
