// Stand-in until the desktop list lands: same name and properties, bare rows.
import type { ThumbnailMap, ToyInstance } from '../../../types/bridge.ts';
import type { LibraryDefinition } from '../../../types/library.ts';

export interface DesktopListProps {
  toys: readonly ToyInstance[];
  definitions: ReadonlyMap<string, LibraryDefinition>;
  thumbnails: ThumbnailMap;
  selectedId: string | undefined;
  allHidden: boolean;
  onSelect: (id: string) => void;
  onBrowse: () => void;
}

export function DesktopList({ toys, definitions, selectedId, onSelect, onBrowse }: DesktopListProps) {
  if (toys.length === 0) {
    return (
      <div className="empty-state">
        <h2>A little quiet here.</h2>
        <button type="button" className="button primary" onClick={onBrowse}>
          Browse the Library
        </button>
      </div>
    );
  }
  return (
    <div className="desktop-list">
      {toys.map((toy) => (
        <button
          type="button"
          key={toy.id}
          className={toy.id === selectedId ? 'desktop-row selected' : 'desktop-row'}
          aria-pressed={toy.id === selectedId}
          aria-label={`Edit ${definitions.get(toy.type)?.name ?? toy.type}`}
          onClick={() => onSelect(toy.id)}
        >
          {definitions.get(toy.type)?.name ?? toy.type}
        </button>
      ))}
    </div>
  );
}
