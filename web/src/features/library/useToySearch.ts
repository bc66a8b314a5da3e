import { useMemo } from 'react';
import { buildToySearch, type SearchableDefinition } from '../../rules/search/buildToySearch.ts';
import type { SearchTaxonomy } from '../../rules/search/searchTaxonomy.ts';
import { searchTextKey } from '../../rules/search/searchTextKey.ts';
import type { ToySearch } from '../../rules/search/searchTypes.ts';

// The library's search index, rebuilt only when the searchable text of the definitions changes:
// download progress, which replaces the definitions several times a second, keeps it.
export function useToySearch(definitions: readonly SearchableDefinition[], taxonomy: SearchTaxonomy): ToySearch {
  const key = useMemo(() => searchTextKey(definitions), [definitions]);
  // The definitions read here are those of the moment the key last changed; their text is the key's.
  return useMemo(() => buildToySearch(definitions, taxonomy), [key, taxonomy]);
}
