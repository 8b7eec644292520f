// Server-Sent Events framing, fed with raw bytes as they arrive.
// Chunks may split anywhere: inside a UTF-8 character, a line, or a CR LF pair.
export type SseEventSink = (name: string, data: string) => void;

export class SseParser {
  private readonly decoder = new TextDecoder();
  private pending = '';
  private skipLeadingLf = false;
  private eventName = '';
  private dataLines: string[] = [];

  constructor(private readonly onEvent: SseEventSink) {}

  push(bytes: Uint8Array): void {
    let text = this.decoder.decode(bytes, { stream: true });
    // A CR ended the previous chunk; its LF arrives now and ends nothing new.
    if (this.skipLeadingLf && text !== '') {
      if (text.startsWith('\n')) text = text.slice(1);
      this.skipLeadingLf = false;
    }
    this.pending += text;

    let start = 0;
    for (let i = 0; i < this.pending.length; i++) {
      const ch = this.pending[i];
      if (ch !== '\n' && ch !== '\r') continue;
      this.handleLine(this.pending.slice(start, i));
      if (ch === '\r') {
        if (i + 1 < this.pending.length) {
          if (this.pending[i + 1] === '\n') i++;
        } else {
          this.skipLeadingLf = true;
        }
      }
      start = i + 1;
    }
    this.pending = this.pending.slice(start);
  }

  private handleLine(line: string): void {
    if (line === '') {
      this.dispatch();
      return;
    }
    if (line.startsWith(':')) return; // comment, e.g. ": ping"
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.eventName = value;
    else if (field === 'data') this.dataLines.push(value);
    // id and retry are not used: reconnection has its own back-off.
  }

  private dispatch(): void {
    const name = this.eventName || 'message';
    const lines = this.dataLines;
    this.eventName = '';
    this.dataLines = [];
    if (lines.length === 0) return;
    this.onEvent(name, lines.join('\n'));
  }
}
