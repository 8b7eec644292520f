// Content hashes: change detection compares these short strings instead of whole notes.

// 32-bit FNV-1a over the UTF-16 units of the JSON text, in base 36, then "." and the text's length.
export function contentHash(value: unknown): string {
  const text = JSON.stringify(value) ?? 'null';
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return `${h.toString(36)}.${text.length}`;
}

export const NOTE_FIELDS = ['text', 'done', 'pinned', 'tags', 'people', 'when', 'remind_at'] as const;
export type NoteField = (typeof NOTE_FIELDS)[number];

// One short fingerprint per field, so a merge can tell which fields changed on each side.
export function fieldFingerprints(data: Record<string, unknown>): string {
  return NOTE_FIELDS.map((field) => (data[field] === undefined ? 'null' : contentHash(data[field]).split('.')[0].slice(0, 6))).join(',');
}
