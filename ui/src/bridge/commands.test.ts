import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARG_KEYS } from './commands';

// The core's source itself, so a rename on either side fails here.
const tableSource = readFileSync(new URL('../../../app/bridge/command_table.cpp', import.meta.url), 'utf8');

// Reads the core's table: every entry `{"name", {{"key", T::type[, opt]}, ...}}` inside build_table().
function coreCommandTable(source: string): Map<string, string[]> {
  const body = /std::vector<CommandSpec> build_table\(\) \{\s*return \{([\s\S]*?)\n    \};\n\}/.exec(source);
  if (!body) throw new Error('command_table.cpp: build_table() not found; update this reader with the new layout');
  const table = new Map<string, string[]>();
  const withoutComments = body[1].replace(/\/\/[^\n]*/g, '');
  const entry = /\{"([a-z_]+)",\s*\{((?:\s*\{"[A-Za-z]+", T::[a-z_]+(?:, opt)?\},?)*)\s*\}\}/g;
  let consumed = withoutComments;
  for (const match of withoutComments.matchAll(entry)) {
    const keys = [...match[2].matchAll(/\{"([A-Za-z]+)", T::/g)].map((m) => m[1]);
    table.set(match[1], keys);
    consumed = consumed.replace(match[0], '');
  }
  // Anything left other than separators is an entry this reader did not understand.
  const rest = consumed.replace(/[\s,]/g, '');
  if (rest !== '') throw new Error(`command_table.cpp: entries this reader cannot parse: ${rest.slice(0, 200)}`);
  return table;
}

describe('the page\'s command map', () => {
  const core = coreCommandTable(tableSource);

  it('reads a plausible table from the core', () => {
    expect(core.size).toBeGreaterThan(60);
    expect(core.get('kelvo_polish')).toContain('appPackage');
  });

  it('names exactly the core\'s commands, each with the core\'s argument keys in order', () => {
    const page = new Map(Object.entries(COMMAND_ARG_KEYS).map(([name, keys]) => [name, [...keys]]));
    expect([...page.keys()].sort()).toEqual([...core.keys()].sort());
    for (const [name, keys] of core) expect({ name, keys: page.get(name) }).toEqual({ name, keys });
  });
});
