// The little of Node that tests use to read repository files (the page itself never runs in Node).
declare module 'node:fs' {
  export function readFileSync(path: string | URL, encoding: 'utf8'): string;
}

declare module 'node:crypto' {
  export const webcrypto: Crypto;
}
