import { useEffect, useMemo } from 'react';
import { buildToySearch, type SearchableDefinition } from '../../rules/search/buildToySearch.ts';
import type { SearchTaxonomy } from '../../rules/search/searchTaxonomy.ts';
import { searchTextKey } from '../../rules/search/searchTextKey.ts';
import type { ToySearch } from '../../rules/search/searchTypes.ts';
import { whenIdle } from './whenIdle.ts';

// The library's search index, rebuilt only when the searchable text of the definitions changes:
// download progress, which replaces the definitions several times a second, keeps it. Each new
// index is built while the page is idle, before the user's first keystroke needs it.
export function useToySearch(definitions: readonly SearchableDefinition[], taxonomy: SearchTaxonomy): ToySearch {
  const key = useMemo(() => searchTextKey(definitions), [definitions]);
  // The definitions read here are those of the moment the key last changed; their text is the key's.
  const index = useMemo(() => buildToySearch(definitions, taxonomy), [key, taxonomy]);
  useEffect(() => whenIdle(() => index.prepare()), [index]);
  return index;
}
