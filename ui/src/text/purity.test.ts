import { describe, expect, it } from 'vitest';

// The rules' own sources (tests excluded), read as text.
const sources = import.meta.glob(['./*.ts', '!./*.test.ts'], { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

describe('the text rules', () => {
  it('import only each other: no React, no bridge, no storage, no state', () => {
    expect(Object.keys(sources).length).toBeGreaterThan(5);
    for (const [file, text] of Object.entries(sources)) {
      const imports = [...text.matchAll(/from\s+'([^']+)'/g)].map((m) => m[1]);
      expect({ file, outside: imports.filter((path) => !path.startsWith('./')) }).toEqual({ file, outside: [] });
      expect({ file, storage: /localStorage|sessionStorage|invoke\(/.test(text) }).toEqual({ file, storage: false });
    }
  });
});
