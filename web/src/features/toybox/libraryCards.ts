import type { FamilyResult } from '../../rules/search/groupByFamily.ts';
import { pickFamilyMember } from '../../rules/search/pickFamilyMember.ts';
import type { LibraryDefinition } from '../../types/library.ts';

export interface LibraryCard {
  readonly key: string;
  /** The definition the card shows (before its stored look is put on). */
  readonly toy: LibraryDefinition;
  readonly result: FamilyResult;
  readonly selected: boolean;
  /** The type a click selects. */
  readonly type: string;
}

export interface LibraryCardsInput {
  readonly familyResults: readonly FamilyResult[];
  readonly everyModel: boolean;
  readonly familyChoices: Readonly<Record<string, string>>;
  readonly searching: boolean;
  /** The definition the inspector shows. */
  readonly shown: LibraryDefinition | undefined;
  readonly definitionsByType: ReadonlyMap<string, LibraryDefinition>;
}

// The library grid: one card per family, or with "Every model" one card per matching model, the
// family narrowed to that model and named after it.
export function libraryCards(input: LibraryCardsInput): LibraryCard[] {
  const { familyResults, everyModel, familyChoices, searching, shown, definitionsByType } = input;
  if (everyModel) {
    return familyResults.flatMap((result) =>
      result.matchingVersions.map((version) => ({
        key: version.id,
        toy: version,
        result: {
          ...result,
          family: { ...result.family, name: version.name },
          versions: [version],
          matchingVersions: [version],
        },
        selected: shown?.id === version.id,
        type: version.id,
      })),
    );
  }
  return familyResults.flatMap((result) => {
    const memberId = pickFamilyMember(result, familyChoices[result.family.id], searching);
    const member =
      definitionsByType.get(memberId) ?? result.versions.find((version) => version.id === memberId);
    if (!member) return [];
    return [
      {
        key: result.family.id,
        toy: member,
        result,
        selected: shown?.familyId === result.family.id,
        type: member.id,
      },
    ];
  });
}
