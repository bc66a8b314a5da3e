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

// Where a token occurs: which definition, in which field.
interface Posting {
  readonly order: number;
  readonly field: IndexedField;
}

interface Index {
  readonly definitions: readonly IndexedDefinition[];
  readonly vocabulary: ReadonlyMap<string, readonly Posting[]>;
  readonly concepts: readonly SearchConcept[];
}

const warmUpQueries = ['spinner', 'spi', 'spinnr', 'stays in position', 'not spin', 'soft ball bundled', 'no sound'];

// The index is built by prepare (the page calls it while idle) or else on the first query with
// words in it: until then (the library's first render, an empty search box) every definition
// matches in list order, as the full search would answer.
export function buildToySearch(
  definitions: readonly SearchableDefinition[],
  taxonomy: SearchTaxonomy,
): ToySearch {
  let index: Index | undefined;
  return {
    search: (query) => {
      if (!index && splitNormalized(normalizeSearchText(query.slice(0, longestQuery))).length === 0) {
        return { matches: definitions.map((definition) => ({ definitionId: definition.id, score: 0 })) };
      }
      index ??= buildIndex(definitions, taxonomy);
      return search(index, query);
    },
    prepare: () => {
      if (index) return;
      index = buildIndex(definitions, taxonomy);
      // A few queries through every kind of step (a whole word, a prefix, a near match, a phrase,
      // an exclusion, a source word), so the first ones the user types run on code the script
      // engine has already compiled.
      for (const query of warmUpQueries) search(index, query);
    },
  };
}

function buildIndex(definitions: readonly SearchableDefinition[], taxonomy: SearchTaxonomy): Index {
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
  // Each distinct token is compared with a query word once per search, not once per field.
  const vocabulary = new Map<string, Posting[]>();
  for (const { order, fields } of indexed) {
    for (const field of fields) {
      for (const token of field.tokenSet) {
        const postings = vocabulary.get(token);
        if (postings) postings.push({ order, field });
        else vocabulary.set(token, [{ order, field }]);
      }
    }
  }
  return { definitions: indexed, vocabulary, concepts: searchConcepts(taxonomy) };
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

function search(index: Index, query: string): SearchResult {
  const normalizedQuery = normalizeSearchText(query.slice(0, longestQuery));
  const read = readQuery(splitNormalized(normalizedQuery), index.concepts);
  if ('refusal' in read) return { matches: [], note: read.refusal };
  const { terms, mute } = read;
  const [availability] = [...read.availability];
  const earnsBonus = terms.some((term) => !term.excluded);
  const termScores = terms.map((term) => (term.concept ? conceptScores(index, term.concept) : wordScores(index, term.text)));
  const matches: (SearchMatch & { order: number })[] = [];
  for (const entry of index.definitions) {
    const score = definitionScore(terms, termScores, entry.order);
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
function definitionScore(terms: readonly SearchTerm[], termScores: readonly Int32Array[], order: number): number | null {
  let total = 0;
  for (let t = 0; t < terms.length; t += 1) {
    const score = termScores[t][order];
    if (terms[t].excluded ? score > 0 : score === 0) return null;
    if (!terms[t].excluded) total += score;
  }
  return total;
}

// Per definition: 70 when it is tagged with the concept, raised to the weight of a name, family or
// alias field that holds the whole phrase.
function conceptScores(index: Index, concept: SearchConcept): Int32Array {
  const scores = new Int32Array(index.definitions.length);
  for (const { order, definition } of index.definitions) {
    if (definition[concept.field].includes(concept.id)) scores[order] = conceptScore;
  }
  for (const { order, field } of index.vocabulary.get(concept.phrase[0]) ?? []) {
    if (field.score >= strongFieldWeight && field.score > scores[order] && holdsRun(field.tokens, concept.phrase)) {
      scores[order] = field.score;
    }
  }
  return scores;
}

// Per definition, the best any field gives the word: its weight for an equal token, 60% of it for a
// token the word (3 characters or more) begins, 15 for a near match in a name, family or alias.
function wordScores(index: Index, word: string): Int32Array {
  const scores = new Int32Array(index.definitions.length);
  const canPrefix = word.length >= shortestPrefix;
  for (const [token, postings] of index.vocabulary) {
    const exact = token === word;
    const prefix = !exact && canPrefix && token.startsWith(word);
    if (!exact && !prefix && !isNearMatch(word, token)) continue;
    for (const { order, field } of postings) {
      const score = exact
        ? field.score
        : prefix
          ? Math.round(field.score * prefixFactor)
          : field.score >= strongFieldWeight
            ? nearMatchScore
            : 0;
      if (score > scores[order]) scores[order] = score;
    }
  }
  return scores;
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
