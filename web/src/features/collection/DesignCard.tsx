import { PackImage } from '../../components/PackImage.tsx';
import type { DesignRecord } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';

export interface DesignCardProps {
  design: DesignRecord;
  /** The definition of the design's toy type; missing when that toy left the catalogue. */
  definition: LibraryDefinition | undefined;
  selected: boolean;
  onSelect: (designId: string) => void;
}

/** One saved design: its own picture, else its toy's, and the toy it dresses. */
export function DesignCard({ design, definition, selected, onSelect }: DesignCardProps) {
  const image = design.image || definition?.image;
  return (
    <button
      type="button"
      className={selected ? 'toy-card selected' : 'toy-card'}
      aria-pressed={selected}
      aria-label={`Select design ${design.name}`}
      onClick={() => onSelect(design.id)}
    >
      <div className="toy-card-image">
        {image ? (
          <PackImage src={image} alt="" width={180} height={104} draggable={false} />
        ) : (
          <span className="preview-placeholder">No preview</span>
        )}
      </div>
      <span className="toy-card-name">{design.name}</span>
      <span className="toy-card-hint">{definition ? definition.name : 'Unavailable toy'}</span>
    </button>
  );
}
