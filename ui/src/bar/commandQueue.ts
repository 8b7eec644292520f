// Sends commands strictly one after another: each is invoked only once the previous one has
// answered or failed, so the core sees presses, holds and releases in the order they happened.
export type SendCommand = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export class CommandQueue {
  private tail: Promise<void> = Promise.resolve();

  constructor(private readonly send: SendCommand) {}

  // Failures are dropped here: the bar recovers through its watchdog, not through retries.
  enqueue(cmd: string, args: Record<string, unknown> = {}): Promise<void> {
    this.tail = this.tail.then(
      () => this.send(cmd, args).then(
        () => undefined,
        () => undefined,
      ),
      () => undefined,
    );
    return this.tail;
  }

  // Resolves once everything queued so far has settled.
  settled(): Promise<void> {
    return this.tail;
  }
}
