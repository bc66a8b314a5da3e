import type { LibraryDefinition } from '../../types/library.ts';
import { isNearMatch } from './nearMatch.ts';
import { normalizeSearchText, splitNormalized } from './normalize.ts';
import { readQuery } from './readQuery.ts';
import type { SearchConcept, SearchField, SearchMatch, SearchResult, SearchTerm, ToySearch } from './searchTypes.ts';
import {
  conceptScore,
  exactFamilyBonus,
  exactNameBonus,
  fieldWeights,
  longestQuery,
  nearMatchScore,
  prefixFactor,
  searchNotes,
  shortestPrefix,
  strongFieldWeight,
} from './searchWords.ts';
import type { SearchTaxonomy } from './searchTaxonomy.ts';

export type SearchableDefinition = Pick<
  LibraryDefinition,
  'id' | 'name' | 'familyId' | 'aliases' | 'description' | 'intentIds' | 'descriptorIds'
>;

interface IndexedField extends SearchField {
  readonly tokenSet: ReadonlySet<string>;
}

interface IndexedDefinition {
  readonly definition: SearchableDefinition;
  readonly order: number;
  // Name first, family second, then one per alias, then the description.
  readonly fields: readonly IndexedField[];
}

export function buildToySearch(
  definitions: readonly SearchableDefinition[],
  taxonomy: SearchTaxonomy,
): ToySearch {
  const concepts = searchConcepts(taxonomy);
  const familyNames = new Map(taxonomy.families.map((family) => [family.id, family.name]));
  const indexed: IndexedDefinition[] = definitions.map((definition, order) => ({
    definition,
    order,
    fields: [
      indexField(definition.name, fieldWeights.name),
      indexField(familyNames.get(definition.familyId) ?? '', fieldWeights.family),
      ...definition.aliases.map((alias) => indexField(alias, fieldWeights.alias)),
      indexField(definition.description, fieldWeights.description),
    ],
  }));
  return { search: (query) => search(indexed, concepts, query) };
}

// Every name and alias of the intents, then of the descriptors; longer phrases are tried first.
export function searchConcepts(taxonomy: SearchTaxonomy): SearchConcept[] {
  const concepts: SearchConcept[] = [];
  const add = (field: SearchConcept['field'], terms: SearchTaxonomy['intents']) => {
    for (const term of terms) {
      for (const text of [term.name, ...term.aliases]) {
        concepts.push({ phrase: splitNormalized(normalizeSearchText(text)), field, id: term.id, name: term.name });
      }
    }
  };
  add('intentIds', taxonomy.intents);
  add('descriptorIds', taxonomy.descriptors);
  return concepts
    .map((concept, i) => ({ concept, i }))
    .sort((a, b) => b.concept.phrase.length - a.concept.phrase.length || a.i - b.i)
    .map(({ concept }) => concept);
}

function indexField(text: string, score: number): IndexedField {
  const normalized = normalizeSearchText(text);
  const tokens = splitNormalized(normalized);
  return { text: normalized, tokens, score, tokenSet: new Set(tokens) };
}

function search(indexed: readonly IndexedDefinition[], concepts: readonly SearchConcept[], query: string): SearchResult {
  const normalizedQuery = normalizeSearchText(query.slice(0, longestQuery));
  const read = readQuery(splitNormalized(normalizedQuery), concepts);
  if ('refusal' in read) return { matches: [], note: read.refusal };
  const { terms, mute } = read;
  const [availability] = [...read.availability];
  const earnsBonus = terms.some((term) => !term.excluded);
  const matches: (SearchMatch & { order: number })[] = [];
  for (const entry of indexed) {
    const score = scoreDefinition(entry, terms);
    if (score === null) continue;
    const bonus = earnsBonus ? exactBonus(entry, normalizedQuery) : 0;
    matches.push({ definitionId: entry.definition.id, score: score + bonus, order: entry.order });
  }
  matches.sort((a, b) => b.score - a.score || a.order - b.order);
  const note = mute ? searchNotes.mute : availability ? searchNotes.availability(availability) : undefined;
  return {
    matches: matches.map(({ definitionId, score }) => ({ definitionId, score })),
    ...(availability ? { availability } : {}),
    ...(note ? { note } : {}),
  };
}

// The sum of the kept terms' scores, or null when a kept term misses or an excluded one hits.
function scoreDefinition(entry: IndexedDefinition, terms: readonly SearchTerm[]): number | null {
  let total = 0;
  for (const term of terms) {
    const score = term.concept ? conceptTermScore(entry, term.concept) : wordTermScore(entry, term.text);
    if (term.excluded ? score > 0 : score === 0) return null;
    if (!term.excluded) total += score;
  }
  return total;
}

function conceptTermScore(entry: IndexedDefinition, concept: SearchConcept): number {
  let score = entry.definition[concept.field].includes(concept.id) ? conceptScore : 0;
  for (const field of entry.fields) {
    if (field.score >= strongFieldWeight && field.score > score && holdsRun(field.tokens, concept.phrase)) {
      score = field.score;
    }
  }
  return score;
}

function wordTermScore(entry: IndexedDefinition, word: string): number {
  let best = 0;
  for (const field of entry.fields) {
    if (field.score <= best) continue;
    if (field.tokenSet.has(word)) {
      best = field.score;
      continue;
    }
    const prefix = Math.round(field.score * prefixFactor);
    if (prefix > best && word.length >= shortestPrefix && field.tokens.some((token) => token.startsWith(word))) {
      best = prefix;
      continue;
    }
    if (nearMatchScore > best && field.score >= strongFieldWeight && field.tokens.some((token) => isNearMatch(word, token))) {
      best = nearMatchScore;
    }
  }
  return best;
}

function exactBonus(entry: IndexedDefinition, normalizedQuery: string): number {
  const [name, family] = entry.fields;
  if (name.text === normalizedQuery) return exactNameBonus;
  if (family.text !== '' && family.text === normalizedQuery) return exactFamilyBonus;
  return 0;
}

function holdsRun(tokens: readonly string[], phrase: readonly string[]): boolean {
  for (let at = 0; at + phrase.length <= tokens.length; at += 1) {
    if (phrase.every((word, i) => tokens[at + i] === word)) return true;
  }
  return false;
}
