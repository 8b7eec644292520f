// History search: a record stays when its written or raw text holds the query, ignoring case.
import type { HistoryRecord } from '../data/records';

export function searchHistory(records: readonly HistoryRecord[], query: string): readonly HistoryRecord[] {
  if (!query) return records;
  const needle = query.toLocaleLowerCase();
  return records.filter(
    (r) => r.polishedText.toLocaleLowerCase().includes(needle) || r.rawText.toLocaleLowerCase().includes(needle),
  );
}

export function emptyHistoryText(searching: boolean): string {
  return searching ? 'No dictations match your search' : 'Your dictations will appear here';
}
