import type { SearchableDefinition } from './buildToySearch.ts';

// The text an index is built from. Download progress replaces the definitions several times a
// second without changing this key, so the index is kept.
export function searchTextKey(definitions: readonly SearchableDefinition[]): string {
  return JSON.stringify(
    definitions.map((d) => [d.id, d.name, d.familyId, d.aliases, d.intentIds, d.descriptorIds, d.description]),
  );
}
