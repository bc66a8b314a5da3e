import type { LibraryDefinition } from '../../types/library.ts';
import { matchesAvailability } from './availability.ts';
import type { SearchTaxonomy } from './searchTaxonomy.ts';
import type { SearchResult } from './searchTypes.ts';

export type SearchFamily = SearchTaxonomy['families'][number];

export interface FamilyResult {
  readonly family: SearchFamily;
  readonly versions: readonly LibraryDefinition[];
  readonly matchingVersions: readonly LibraryDefinition[];
  readonly bestMatchId: string;
  readonly score: number;
}

// One entry per family that holds a match passing the result's source, best family first.
export function groupByFamily(
  definitions: readonly LibraryDefinition[],
  taxonomy: SearchTaxonomy,
  result: SearchResult,
): FamilyResult[] {
  const scores = new Map<string, number>();
  for (const match of result.matches) {
    if (!scores.has(match.definitionId)) scores.set(match.definitionId, match.score);
  }
  const availability = result.availability ?? 'all';
  const families: FamilyResult[] = [];
  for (const family of taxonomy.families) {
    const versions = definitions.filter((definition) => definition.familyId === family.id);
    const matchingVersions = versions
      .filter((definition) => scores.has(definition.id) && matchesAvailability(definition, availability))
      .map((definition, order) => ({ definition, order, score: scores.get(definition.id) ?? 0 }))
      .sort((a, b) => b.score - a.score || a.order - b.order);
    if (matchingVersions.length === 0) continue;
    families.push({
      family,
      versions,
      matchingVersions: matchingVersions.map(({ definition }) => definition),
      bestMatchId: matchingVersions[0].definition.id,
      score: matchingVersions[0].score,
    });
  }
  // Array sort is stable, so equal scores keep the taxonomy's order.
  return families.sort((a, b) => b.score - a.score);
}
