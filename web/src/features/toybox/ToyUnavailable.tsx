export interface ToyUnavailableProps {
  /** The type, or the library's last chosen name, that has no definition. */
  subject: string;
  onRefresh: () => void;
}

// Stands in the inspector's place for a toy the catalogue no longer lists.
export function ToyUnavailable({ subject, onRefresh }: ToyUnavailableProps) {
  return (
    <aside className="inspector inspector-empty" aria-label="Toy unavailable">
      <h2>Toy unavailable.</h2>
      <p>{subject} is no longer in the catalog. Refresh the catalog or choose another toy.</p>
      <button type="button" className="button secondary" onClick={onRefresh}>
        Refresh catalog
      </button>
    </aside>
  );
}
