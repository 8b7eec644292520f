// AI Magic's texts that name the computer: macOS says "this Mac", Linux "this computer".
import type { PlatformFacts } from '../platform/wording';

const machine = (facts: PlatformFacts) => (facts.os === 'macos' ? 'this Mac' : 'this computer');

export const magicWording = {
  localNote: (f: PlatformFacts) => ` The task list below is a basic summary made on ${machine(f)}.`,
  localSource: (f: PlatformFacts) => `Basic summary made on ${machine(f)}`,
  footer: (f: PlatformFacts) =>
    `The notes you pick and your instruction go to the Kelvo Engine over an encrypted connection to be organised, and aren’t stored there. The result stays on ${machine(f)}.`,
};
