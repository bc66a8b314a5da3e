import { wellFormedToy, type WellFormedToy } from '../../rules/wellFormedToy.ts';
import type { ThumbnailMap, ToyInstance } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { deskRowLabels } from './deskRowLabels.ts';
import { DesktopEmpty } from './DesktopEmpty.tsx';
import { DesktopRow } from './DesktopRow.tsx';

export interface DesktopListProps {
  /** The desk toys, in the engine's order. */
  toys: readonly ToyInstance[];
  /** Toy type to its library definition. */
  definitions: ReadonlyMap<string, LibraryDefinition>;
  /** Desk toy id to its thumbnail data URL. */
  thumbnails: ThumbnailMap;
  selectedId: string | undefined;
  /** All toys are hidden. */
  allHidden: boolean;
  onSelect: (toyId: string) => void;
  onBrowse: () => void;
}

/** The toys on the desktop, one row each, or an invitation to the library while there are none. */
export function DesktopList({ toys, definitions, thumbnails, selectedId, allHidden, onSelect, onBrowse }: DesktopListProps) {
  if (toys.length === 0) return <DesktopEmpty onBrowse={onBrowse} />;
  // The engine's state is published unchanged: a row reads only the well-formed parts of its toy.
  const rows = toys.map(wellFormedToy).filter((toy): toy is WellFormedToy => toy !== null);
  // A type that left the catalogue is named by its id and shows only its thumbnail.
  const labels = deskRowLabels(rows, (type) => definitions.get(type)?.name ?? type);
  return (
    <div className="desktop-list">
      {rows.map((toy, index) => (
        <DesktopRow
          key={toy.id}
          toy={toy}
          label={labels[index]}
          image={thumbnails[toy.id] || definitions.get(toy.type)?.image || ''}
          hidden={allHidden || toy.hidden === true}
          selected={toy.id === selectedId}
          onSelect={onSelect}
        />
      ))}
    </div>
  );
}
