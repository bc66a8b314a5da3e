import { useMemo } from 'react';
import { libraryDefinitions } from '../../rules/libraryDefinitions.ts';
import { groupByFamily, type FamilyResult } from '../../rules/search/groupByFamily.ts';
import type { SearchTaxonomy } from '../../rules/search/searchTaxonomy.ts';
import type { SearchResult, ToySearch } from '../../rules/search/searchTypes.ts';
import type { ContentListEntry } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';

export interface LibraryDefinitions {
  readonly libraryDefinitions: readonly LibraryDefinition[];
  /** A later entry of the same type replaces an earlier one. */
  readonly definitionsByType: ReadonlyMap<string, LibraryDefinition>;
}

// The built-in definitions and the downloadable ones of the content list, rebuilt only when the
// content list changes.
export function useLibraryDefinitions(toys: readonly ContentListEntry[] | undefined): LibraryDefinitions {
  const list = useMemo(() => libraryDefinitions(toys), [toys]);
  const byType = useMemo(() => new Map(list.map((definition) => [definition.type, definition])), [list]);
  return { libraryDefinitions: list, definitionsByType: byType };
}

export interface LibraryResults {
  readonly searchResult: SearchResult;
  readonly familyResults: readonly FamilyResult[];
}

// The search of the query and its families, recomputed only when the index, the query or the
// definitions change.
export function useLibraryResults(
  definitions: readonly LibraryDefinition[],
  taxonomy: SearchTaxonomy,
  index: ToySearch,
  query: string,
): LibraryResults {
  const searchResult = useMemo(() => index.search(query), [index, query]);
  const familyResults = useMemo(
    () => groupByFamily(definitions, taxonomy, searchResult),
    [definitions, taxonomy, searchResult],
  );
  return { searchResult, familyResults };
}
