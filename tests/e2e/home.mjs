// A throwaway home folder for an application run, and its smart-folder documents.
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// `env` points the application's home, data and configuration folders into a new folder;
// `base` is where its smart-folder documents go.
export function throwawayHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  return {
    home,
    base: join(home, 'Documents', 'Kelvo-Flow-Folders'),
    env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CONFIG_HOME: join(home, '.config') },
  };
}

export const documentOf = (base, name) => join(base, name, `${name} - AI Organized Notes.md`);

export function readIfThere(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}
