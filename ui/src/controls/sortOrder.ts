// The two orders of a stored list: newest first (the stored order reversed) or A–Z with a
// comparison that ignores case and accents.
export type SortOrder = 'newest' | 'az';

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

export function sortedList<T>(list: readonly T[], order: SortOrder, key: (item: T) => string): T[] {
  if (order === 'newest') return [...list].reverse();
  return [...list].sort((a, b) => collator.compare(key(a), key(b)));
}

export function sortToggleText(order: SortOrder): { label: string; title: string } {
  return order === 'newest'
    ? { label: 'Newest', title: 'Newest first (click for A–Z)' }
    : { label: 'A–Z', title: 'Sorted A–Z (click for newest first)' };
}
