import type { DesignRecord } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { DesignCard } from './DesignCard.tsx';

export interface DesignGridProps {
  /** Newest first, as the designs store keeps them. */
  designs: readonly DesignRecord[];
  /** Toy type to its library definition. */
  definitions: ReadonlyMap<string, LibraryDefinition>;
  selectedId: string | undefined;
  onSelect: (designId: string) => void;
}

/** The saved designs as cards, in the designs store's order. */
export function DesignGrid({ designs, definitions, selectedId, onSelect }: DesignGridProps) {
  return (
    <div className="toy-grid" aria-label="Your designs">
      {designs.map((design) => (
        <DesignCard
          key={design.id}
          design={design}
          definition={definitions.get(design.type)}
          selected={design.id === selectedId}
          onSelect={onSelect}
        />
      ))}
    </div>
  );
}
