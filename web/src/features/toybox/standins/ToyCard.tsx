// Stand-in until the collection cards land: same name and properties, a bare card.
import type { FamilyResult } from '../../../rules/search/groupByFamily.ts';
import type { LibraryDefinition } from '../../../types/library.ts';

export interface ToyCardProps {
  toy: LibraryDefinition;
  result: FamilyResult;
  selected: boolean;
  onSelect: () => void;
}

export function ToyCard({ toy, result, selected, onSelect }: ToyCardProps) {
  return (
    <button
      type="button"
      className={selected ? 'toy-card selected' : 'toy-card'}
      aria-pressed={selected}
      aria-label={`Select ${result.family.name}`}
      onClick={onSelect}
    >
      <span className="toy-card-name">{result.family.name}</span>
      <span className="toy-card-hint">{toy.subtitle}</span>
    </button>
  );
}
