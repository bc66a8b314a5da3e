// Stand-in until the collection cards land: same name and properties, bare cards.
import type { DesignRecord } from '../../../types/bridge.ts';
import type { LibraryDefinition } from '../../../types/library.ts';

export interface DesignGridProps {
  designs: readonly DesignRecord[];
  definitions: ReadonlyMap<string, LibraryDefinition>;
  selectedId: string | undefined;
  onSelect: (id: string) => void;
}

export function DesignGrid({ designs, selectedId, onSelect }: DesignGridProps) {
  return (
    <div className="toy-grid" aria-label="Your designs">
      {designs.map((design) => (
        <button
          type="button"
          key={design.id}
          className={design.id === selectedId ? 'toy-card selected' : 'toy-card'}
          aria-pressed={design.id === selectedId}
          aria-label={`Select design ${design.name}`}
          onClick={() => onSelect(design.id)}
        >
          <span className="toy-card-name">{design.name}</span>
        </button>
      ))}
    </div>
  );
}
