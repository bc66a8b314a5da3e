import { PackImage } from '../../components/PackImage.tsx';
import type { FamilyResult } from '../../rules/search/groupByFamily.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { cardSourceLine } from './cardSourceLine.ts';

export interface ToyCardProps {
  /** The model the card shows, with its stored look's picture when it has one. */
  toy: LibraryDefinition;
  /** The family result the card stands for (narrowed to the one model with "Every model" on). */
  result: FamilyResult;
  selected: boolean;
  onSelect: () => void;
}

/** One card of the library: a family (or, with "Every model", one model) with its picture. */
export function ToyCard({ toy, result, selected, onSelect }: ToyCardProps) {
  const familyName = result.family.name;
  const models = result.versions.length;
  const source = cardSourceLine(toy, result);
  return (
    <button
      type="button"
      className={selected ? 'toy-card selected' : 'toy-card'}
      aria-pressed={selected}
      aria-label={`Select ${familyName}`}
      title={`Model: ${toy.name}`}
      onClick={onSelect}
    >
      <div className="toy-card-image">
        {toy.image ? (
          <PackImage src={toy.image} alt="" width={180} height={104} draggable={false} />
        ) : (
          <span className="preview-placeholder">Preview unavailable</span>
        )}
      </div>
      <span className="toy-card-name">{familyName}</span>
      <span className="toy-card-hint">{toy.subtitle}</span>
      {models > 1 && <span className="model-count">{models} models</span>}
      {source && <span className="toy-source">{source}</span>}
    </button>
  );
}
