export function LibraryEmpty({ onShowAll }: { onShowAll: () => void }) {
  return (
    <div className="empty-state library-empty">
      <h2>No matching toys.</h2>
      <p>Try a toy name or what you want to do with it.</p>
      <button type="button" className="button secondary" onClick={onShowAll}>
        Show all toys
      </button>
    </div>
  );
}
