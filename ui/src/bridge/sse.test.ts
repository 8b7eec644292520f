import { describe, expect, it } from 'vitest';
import { SseParser } from './sse';

// Every framing feature in one stream: LF, CRLF and bare CR line ends,
// comments, multi-line data, an unnamed event and non-ASCII text.
const STREAM =
  ': connected\r\n\r\n' +
  'event: status\ndata: {"a":1}\n\n' +
  'event: multi\r\ndata: line one\r\ndata: line two\r\n\r\n' +
  ': ping\n\n' +
  'event: unicode\ndata: {"text":"héllo ✓ 🎙"}\r\n\r\n' +
  'event: cr\rdata: bare\r\r' +
  'data:no space\n\n';

const EXPECTED = [
  ['status', '{"a":1}'],
  ['multi', 'line one\nline two'],
  ['unicode', '{"text":"héllo ✓ 🎙"}'],
  ['cr', 'bare'],
  ['message', 'no space'],
];

function parseChunks(chunks: Uint8Array[]): string[][] {
  const events: string[][] = [];
  const parser = new SseParser((name, data) => events.push([name, data]));
  for (const chunk of chunks) parser.push(chunk);
  return events;
}

const bytes = new TextEncoder().encode(STREAM);

describe('SseParser', () => {
  it('parses a whole stream', () => {
    expect(parseChunks([bytes])).toEqual(EXPECTED);
  });

  it('gives the same events when the stream is split in two at any byte', () => {
    for (let at = 0; at <= bytes.length; at++) {
      const events = parseChunks([bytes.subarray(0, at), bytes.subarray(at)]);
      expect(events, `split at byte ${at}`).toEqual(EXPECTED);
    }
  });

  it('gives the same events when fed one byte at a time', () => {
    const chunks = Array.from(bytes, (_, i) => bytes.subarray(i, i + 1));
    expect(parseChunks(chunks)).toEqual(EXPECTED);
  });

  it('holds back a frame until its blank line arrives', () => {
    const encoder = new TextEncoder();
    const events: string[][] = [];
    const parser = new SseParser((name, data) => events.push([name, data]));
    parser.push(encoder.encode('event: late\ndata: 1\n'));
    expect(events).toEqual([]);
    parser.push(encoder.encode('\n'));
    expect(events).toEqual([['late', '1']]);
  });
});
