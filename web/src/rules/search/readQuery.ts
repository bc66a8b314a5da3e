import type { SearchConcept, SearchTerm } from './searchTypes.ts';
import {
  availabilityWords,
  exclusionWords,
  muteObject,
  muteWords,
  searchNotes,
  stopWords,
  type Availability,
} from './searchWords.ts';

export type ReadQuery =
  | { readonly terms: readonly SearchTerm[]; readonly availability: ReadonlySet<Availability>; readonly mute: boolean }
  | { readonly refusal: string };

// Walks the query's tokens into terms, taking out the source words, the mute phrases and the stop
// words; a concept phrase, longest first, becomes one term.
export function readQuery(tokens: readonly string[], concepts: readonly SearchConcept[]): ReadQuery {
  const availability = new Set<Availability>();
  const terms: SearchTerm[] = [];
  let mute = false;
  let at = 0;
  while (at < tokens.length) {
    const token = tokens[at];
    if (muteWords.has(token) && tokens[at + 1] === muteObject) {
      mute = true;
      at += 2;
      continue;
    }
    if (availabilityWords.has(token)) {
      availability.add(token as Availability);
      at += 1;
      continue;
    }
    if (stopWords.has(token)) {
      at += 1;
      continue;
    }
    let excluded = false;
    if (exclusionWords.has(token)) {
      excluded = true;
      at += 1;
      const next = tokens[at];
      if (next === undefined || stopWords.has(next)) return { refusal: searchNotes.exclusionWithoutTerm };
      if (availabilityWords.has(next)) return { refusal: searchNotes.excludedAvailability };
    }
    const concept = concepts.find((candidate) => startsAt(tokens, at, candidate.phrase));
    if (concept) {
      terms.push({ text: concept.phrase.join(' '), concept, excluded });
      at += concept.phrase.length;
    } else {
      terms.push({ text: tokens[at], concept: null, excluded });
      at += 1;
    }
  }
  if (availability.size > 1) return { refusal: searchNotes.bothAvailabilities };
  return { terms, availability, mute };
}

function startsAt(tokens: readonly string[], at: number, phrase: readonly string[]): boolean {
  if (phrase.length === 0 || at + phrase.length > tokens.length) return false;
  return phrase.every((word, i) => tokens[at + i] === word);
}
