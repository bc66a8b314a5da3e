import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useToySearch } from '../../../src/features/library/useToySearch.ts';
import { useLibraryDefinitions, useLibraryResults } from '../../../src/features/toybox/useLibraryData.ts';
import { pageTaxonomy } from '../../../src/rules/taxonomy/pageTaxonomy.ts';
import type { ContentListEntry } from '../../../src/types/bridge.ts';
import { downloadEntry } from './support.ts';

// The library's derived data as the window wires it: definitions, index, search and families.
function useLibrary({ toys, query }: { toys: readonly ContentListEntry[]; query: string }) {
  const definitions = useLibraryDefinitions(toys);
  const index = useToySearch(definitions.libraryDefinitions, pageTaxonomy);
  return { ...definitions, index, ...useLibraryResults(definitions.libraryDefinitions, pageTaxonomy, index, query) };
}

describe('library data', () => {
  it('download progress rebuilds the definitions and families but keeps the search index', () => {
    const { result, rerender } = renderHook(useLibrary, {
      initialProps: { toys: [downloadEntry('gear-spinner', { phase: 'downloading', progress: 0.1 })], query: '' },
    });
    const first = result.current;
    expect(first.definitionsByType.get('gear-spinner')?.download?.progress).toBe(0.1);
    rerender({ toys: [downloadEntry('gear-spinner', { phase: 'downloading', progress: 0.2 })], query: '' });
    const second = result.current;
    expect(second.libraryDefinitions).not.toBe(first.libraryDefinitions);
    expect(second.definitionsByType.get('gear-spinner')?.download?.progress).toBe(0.2);
    expect(second.index).toBe(first.index);
    expect(second.searchResult).toBe(first.searchResult);
    expect(second.familyResults).not.toBe(first.familyResults);
  });

  it('a new name rebuilds the index; the same inputs recompute nothing', () => {
    const toys = [downloadEntry('gear-spinner')];
    const { result, rerender } = renderHook(useLibrary, { initialProps: { toys, query: 'gear' } });
    const first = result.current;
    rerender({ toys, query: 'gear' });
    expect(result.current.libraryDefinitions).toBe(first.libraryDefinitions);
    expect(result.current.familyResults).toBe(first.familyResults);
    rerender({ toys: [downloadEntry('gear-spinner', { name: 'Cog Spinner' })], query: 'gear' });
    expect(result.current.index).not.toBe(first.index);
  });

  it('a later definition of a type replaces an earlier one in the map', () => {
    const { result } = renderHook(useLibrary, {
      initialProps: { toys: [downloadEntry('gear-spinner'), downloadEntry('gear-spinner', { name: 'Second Gear' })], query: '' },
    });
    expect(result.current.definitionsByType.get('gear-spinner')?.name).toBe('Second Gear');
    expect(result.current.definitionsByType.get('spinner')?.name).toBe('Spinner');
  });
});
