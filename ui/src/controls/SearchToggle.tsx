// An icon button that opens a search field; closing it clears the query.
export function SearchToggle({
  open,
  query,
  placeholder,
  onOpenChange,
  onQueryChange,
}: {
  open: boolean;
  query: string;
  placeholder: string;
  onOpenChange: (open: boolean) => void;
  onQueryChange: (query: string) => void;
}) {
  const toggle = () => {
    if (open) onQueryChange('');
    onOpenChange(!open);
  };
  return (
    <span className="search-toggle">
      {open && (
        <input
          className="search-toggle__field"
          type="search"
          autoFocus
          value={query}
          placeholder={placeholder}
          aria-label={placeholder}
          onChange={(event) => onQueryChange(event.target.value)}
        />
      )}
      <button type="button" className="icon-button" title={open ? 'Close search' : 'Search'} aria-label={open ? 'Close search' : 'Search'} onClick={toggle}>
        {open ? '✕' : '⌕'}
      </button>
    </span>
  );
}
