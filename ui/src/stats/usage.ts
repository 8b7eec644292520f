// Where the user dictates: app categories with their shares, and the apps used most.
import type { HistoryRecord } from '../data/records';
import { appCategory, CATEGORY_LABELS, withoutBidiMarks, type AppCategory } from '../text';

export const CATEGORY_ORDER: readonly AppCategory[] = ['ai', 'personal', 'work', 'email', 'documents', 'other'];

export interface CategoryUsage {
  category: AppCategory;
  label: string;
  count: number;
  // Whole percent of all records.
  share: number;
}

export function categoryUsage(history: readonly HistoryRecord[]): CategoryUsage[] {
  const counts = new Map<AppCategory, number>();
  for (const r of history) {
    const category = appCategory(r.appName ?? '');
    counts.set(category, (counts.get(category) ?? 0) + 1);
  }
  return CATEGORY_ORDER.map((category) => {
    const count = counts.get(category) ?? 0;
    return {
      category,
      label: CATEGORY_LABELS[category],
      count,
      share: history.length ? Math.round((count / history.length) * 100) : 0,
    };
  });
}

// The name shown for an application: without bidirectional marks, trimmed; empty stays empty.
function shownName(appName: string | undefined): string {
  return withoutBidiMarks(appName ?? '').trim();
}

// Distinct application names; records without one name no application.
export function appsUsed(history: readonly HistoryRecord[]): number {
  const names = new Set<string>();
  for (const r of history) {
    const name = shownName(r.appName);
    if (name) names.add(name);
  }
  return names.size;
}

export interface AppUsage {
  name: string;
  count: number;
}

export const TOP_APPS = 6;

// The applications with most records, "Unknown" for records without a name. On a tie the
// one dictated into more recently comes first (the history is newest first).
export function topApps(history: readonly HistoryRecord[], limit = TOP_APPS): AppUsage[] {
  const counts = new Map<string, number>();
  for (const r of history) {
    const name = shownName(r.appName) || 'Unknown';
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  // Map order is first appearance; the sort is stable.
  return [...counts]
    .map(([name, count]) => ({ name, count }))
    .sort((a, b) => b.count - a.count)
    .slice(0, limit);
}
