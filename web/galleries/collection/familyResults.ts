import type { FamilyResult } from '../../src/rules/search/groupByFamily.ts';
import { pageTaxonomy } from '../../src/rules/taxonomy/pageTaxonomy.ts';
import type { LibraryDefinition } from '../../src/types/library.ts';

/** Every family with a model, as an empty search groups them: all models match. */
export function allFamilyResults(definitions: readonly LibraryDefinition[]): FamilyResult[] {
  return pageTaxonomy.families.flatMap((family) => {
    const versions = definitions.filter((definition) => definition.familyId === family.id);
    if (versions.length === 0) return [];
    return [{ family, versions, matchingVersions: versions, bestMatchId: versions[0].id, score: 0 }];
  });
}
