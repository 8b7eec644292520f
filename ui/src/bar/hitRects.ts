// The parts of the bar that take clicks: the pill and the chip row. The panel lets clicks
// anywhere else through to the windows below.
export type Rect = [x: number, y: number, width: number, height: number];

export const MEASURED_CLASSES = ['vb-pill', 'vb-chips'] as const;

// Pill first, then the chip row; elements of no width are left out.
export function measureHitRects(root: ParentNode): Rect[] {
  const rects: Rect[] = [];
  for (const name of MEASURED_CLASSES) {
    for (const element of root.querySelectorAll(`.${name}`)) {
      const box = element.getBoundingClientRect();
      if (!(box.width > 0)) continue;
      rects.push([Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height)]);
    }
  }
  return rects;
}

// Sends a list only when it differs from the last one sent.
export class HitRectReporter {
  private lastSent: string | null = null;

  constructor(private readonly send: (rects: Rect[]) => Promise<unknown>) {}

  report(rects: Rect[]): void {
    const text = JSON.stringify(rects);
    if (text === this.lastSent) return;
    this.lastSent = text;
    this.send(rects).catch(() => undefined);
  }

  get last(): Rect[] | null {
    return this.lastSent === null ? null : (JSON.parse(this.lastSent) as Rect[]);
  }
}
