import type { Availability } from './searchWords.ts';

// An action or quality the query may name, by its name or one of its aliases.
export interface SearchConcept {
  readonly phrase: readonly string[];
  readonly field: 'intentIds' | 'descriptorIds';
  readonly id: string;
  readonly name: string;
}

export interface SearchField {
  readonly text: string;
  readonly tokens: readonly string[];
  readonly score: number;
}

export interface SearchTerm {
  readonly text: string;
  readonly concept: SearchConcept | null;
  readonly excluded: boolean;
}

export interface SearchMatch {
  readonly definitionId: string;
  readonly score: number;
}

export interface SearchResult {
  readonly matches: readonly SearchMatch[];
  readonly availability?: Availability;
  readonly note?: string;
}

export interface ToySearch {
  search(query: string): SearchResult;
  /** Builds the index now, if it is not built yet, so the first worded query does not wait for it. */
  prepare(): void;
}
