import { describe, expect, it } from 'vitest';
import { heatLevel, heatMap, HEAT_WEEKS } from './heatMap';
import { on, rec, recordsAt } from './testRecords';

const dayOf = (ms: number) => {
  const d = new Date(ms);
  return [d.getFullYear(), d.getMonth() + 1, d.getDate()];
};
const cellOn = (map: ReturnType<typeof heatMap>, y: number, m: number, d: number) =>
  map.weeks.flat().find((c) => dayOf(c.day).join('-') === `${y}-${m}-${d}`);

describe('heat map frame', () => {
  it.each([
    // today, the first column's Sunday, where today sits
    ['today a Sunday', on(2026, 3, 15, 9), [2025, 11, 16], 0],
    ['today a Saturday', on(2026, 3, 14, 23), [2025, 11, 9], 6],
  ])('%s: 18 weeks from the Sunday 17 weeks before this one', (_what, now, firstDay, todayRow) => {
    const map = heatMap([], now);
    expect(map.weeks).toHaveLength(HEAT_WEEKS);
    expect(map.weeks.every((w) => w.length === 7)).toBe(true);
    expect(dayOf(map.weeks[0][0].day)).toEqual(firstDay);
    expect(map.weeks.every((w) => new Date(w[0].day).getDay() === 0 && new Date(w[6].day).getDay() === 6)).toBe(true);
    const last = map.weeks[HEAT_WEEKS - 1];
    expect(dayOf(last[todayRow].day)).toEqual(dayOf(now));
    expect(last.map((c) => c.future)).toEqual([0, 1, 2, 3, 4, 5, 6].map((row) => row > todayRow));
  });

  it('labels the week holding each month\'s first day', () => {
    const map = heatMap([], on(2026, 3, 15));
    expect(map.months.map((m) => [m.column, ...dayOf(m.month)])).toEqual([
      [2, 2025, 12, 1],
      [6, 2026, 1, 1],
      [11, 2026, 2, 1],
      [15, 2026, 3, 1],
    ]);
  });
});

describe('heat map levels', () => {
  it.each([
    [0, 4, 0],
    [1, 4, 1],
    [2, 4, 2],
    [4, 4, 4],
    [1, 3, 2],
    [3, 5, 3],
    [1, 100, 1],
    [99, 100, 4],
  ])('%i records when the busiest day has %i: level %i', (count, busiest, level) => expect(heatLevel(count, busiest)).toBe(level));

  it('measures against the busiest day shown, leaving out older and future days', () => {
    const now = on(2026, 3, 11, 9); // a Wednesday
    const history = [
      ...recordsAt(...Array.from({ length: 10 }, () => on(2025, 6, 1))), // before the map
      ...recordsAt(...Array.from({ length: 9 }, () => on(2026, 3, 12))), // tomorrow
      ...recordsAt(on(2026, 3, 10, 8), on(2026, 3, 10, 9), on(2026, 3, 10, 10)),
      ...recordsAt(on(2026, 3, 11, 8)),
      ...recordsAt(on(2026, 1, 5), on(2026, 1, 5)),
      rec({ id: 'no-date' }),
    ];
    const map = heatMap(history, now);
    expect(cellOn(map, 2026, 3, 10)).toMatchObject({ count: 3, level: 4, future: false });
    expect(cellOn(map, 2026, 3, 11)).toMatchObject({ count: 1, level: 2, future: false });
    expect(cellOn(map, 2026, 1, 5)).toMatchObject({ count: 2, level: 3 });
    expect(cellOn(map, 2026, 3, 12)).toMatchObject({ count: 0, level: 0, future: true });
    expect(map.weeks.flat().reduce((sum, c) => sum + c.count, 0)).toBe(6);
  });

  it('dates records by their 13-digit ids', () => {
    const map = heatMap([rec({ id: String(on(2026, 3, 9)), createdAt: '' })], on(2026, 3, 11));
    expect(cellOn(map, 2026, 3, 9)).toMatchObject({ count: 1, level: 4 });
  });
});
