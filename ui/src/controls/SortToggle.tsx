import { sortToggleText, type SortOrder } from './sortOrder';

export function SortToggle({ order, onChange }: { order: SortOrder; onChange: (order: SortOrder) => void }) {
  const { label, title } = sortToggleText(order);
  return (
    <button type="button" className="sort-toggle" title={title} onClick={() => onChange(order === 'newest' ? 'az' : 'newest')}>
      {label}
    </button>
  );
}
