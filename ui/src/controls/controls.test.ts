import { describe, expect, it } from 'vitest';
import { sortedList, sortToggleText } from './sortOrder';

describe('sort order', () => {
  it('newest reverses the stored list; A–Z ignores case and accents', () => {
    const list = ['écho', 'Bravo', 'alpha', 'Echo'];
    expect(sortedList(list, 'newest', (s) => s)).toEqual(['Echo', 'alpha', 'Bravo', 'écho']);
    expect(sortedList(list, 'az', (s) => s).map((s) => s.toLowerCase().normalize('NFD').replace(/\p{M}/gu, ''))).toEqual([
      'alpha',
      'bravo',
      'echo',
      'echo',
    ]);
    expect(list).toEqual(['écho', 'Bravo', 'alpha', 'Echo']);
  });
  it('labels and titles', () => {
    expect(sortToggleText('newest')).toEqual({ label: 'Newest', title: 'Newest first (click for A–Z)' });
    expect(sortToggleText('az')).toEqual({ label: 'A–Z', title: 'Sorted A–Z (click for newest first)' });
  });
});
