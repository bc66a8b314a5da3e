import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useToySearch } from '../../../src/features/library/useToySearch.ts';
import { builtinDefinitions } from '../../../src/rules/builtinCatalog.ts';
import { buildToySearch, searchConcepts } from '../../../src/rules/search/buildToySearch.ts';
import { groupByFamily } from '../../../src/rules/search/groupByFamily.ts';
import { isNearMatch } from '../../../src/rules/search/nearMatch.ts';
import { normalizeSearchText } from '../../../src/rules/search/normalize.ts';
import { pickFamilyMember } from '../../../src/rules/search/pickFamilyMember.ts';
import { pageTaxonomy } from '../../../src/rules/taxonomy/pageTaxonomy.ts';
import type { ContentListEntry } from '../../../src/types/bridge.ts';
import type { LibraryDefinition } from '../../../src/types/library.ts';

function downloadableSpinner(installed: boolean, progress = 0): LibraryDefinition {
  return {
    ...builtinDefinitions[0],
    id: 'shuriken-spinner',
    type: 'shuriken-spinner',
    name: 'Shuriken Spinner',
    description: 'A throwing star that spins on its bearing.',
    source: 'downloadable',
    aliases: [],
    intentIds: ['spin'],
    descriptorIds: [],
    image: '',
    download: { id: 'shuriken-spinner', installed, progress } as ContentListEntry,
  };
}

const libraries = {
  builtin: builtinDefinitions,
  withShuriken: [...builtinDefinitions, downloadableSpinner(false)],
};

const exclusionNote = 'Put a name or action directly after an exclusion.';
const muteNote = 'Every toy can be muted with Toy sound. Search does not change your settings.';
const allFive = ['spinner 0', 'clicker 0', 'knob 0', 'toggle 0', 'popit 0'];

// Query, library, matches as "id score" in order, note.
const searchCases: [string, keyof typeof libraries, string[], string | undefined][] = [
  ['', 'builtin', allFive, undefined],
  ['   ', 'builtin', allFive, undefined],
  ['spinner', 'builtin', ['spinner 400'], undefined],
  ['SPINNER', 'builtin', ['spinner 400'], undefined],
  ['the spinner', 'builtin', ['spinner 100'], undefined],
  ['spin', 'builtin', ['spinner 70', 'knob 70'], undefined],
  ['pop', 'builtin', ['popit 100'], undefined],
  ['pop it', 'builtin', ['popit 500'], undefined],
  ['Pop-it!', 'builtin', ['popit 500'], undefined],
  ['switch', 'builtin', ['toggle 80', 'popit 70'], undefined],
  ['twelve keys', 'builtin', ['clicker 160'], undefined],
  ['stop spinning', 'builtin', ['spinner 70'], undefined],
  ['stays in position', 'builtin', ['toggle 70'], undefined],
  ['spinnr', 'builtin', ['spinner 15'], undefined],
  ['spinenr', 'builtin', ['spinner 15'], undefined],
  ['clic', 'builtin', ['clicker 60', 'knob 12', 'toggle 12', 'popit 12'], undefined],
  ['cl', 'builtin', [], undefined],
  ['3', 'builtin', ['popit 20'], undefined],
  ['6x6', 'builtin', [], undefined],
  ['toy', 'builtin', allFive, undefined],
  ['toys', 'builtin', allFive, undefined],
  ['i want a toy', 'builtin', allFive, undefined],
  ['not spin', 'builtin', ['clicker 0', 'toggle 0', 'popit 0'], undefined],
  ['spinner not knob', 'builtin', ['spinner 100'], undefined],
  ['not', 'builtin', [], exclusionNote],
  ['spinner not', 'builtin', [], exclusionNote],
  ['not the', 'builtin', [], exclusionNote],
  ['not bundled', 'builtin', [], 'Use Availability to filter bundled or downloaded toys.'],
  ['bundled downloaded', 'builtin', [], 'Bundled and downloaded are separate sources. Choose one.'],
  ['no sound', 'builtin', allFive, muteNote],
  ['without sound bundled', 'builtin', allFive, muteNote],
  ['knob bundled', 'builtin', ['knob 100'], 'Searching bundled toys.'],
  ['downloaded', 'builtin', allFive, 'Searching downloaded toys.'],
  ['drag along a rail', 'builtin', [], undefined],
  ['spinner', 'withShuriken', ['spinner 400', 'shuriken-spinner 300'], undefined],
  [`knob${' '.repeat(236)}spinner`, 'builtin', ['knob 400'], undefined],
];

describe('ToySearch', () => {
  it.each(searchCases)('%j in %s', (query, library, expected, note) => {
    const result = buildToySearch(libraries[library], pageTaxonomy).search(query);
    expect(result.matches.map(({ definitionId, score }) => `${definitionId} ${score}`)).toEqual(expected);
    expect(result.note).toBe(note);
  });

  it('names the one source it was given, also under the mute note', () => {
    const index = buildToySearch(builtinDefinitions, pageTaxonomy);
    expect(index.search('without sound bundled').availability).toBe('bundled');
    expect(index.search('spinner').availability).toBeUndefined();
  });

  it('answers a blank query alike before and after its first worded search', () => {
    const index = buildToySearch(libraries.withShuriken, pageTaxonomy);
    const before = [index.search(''), index.search('  ')];
    expect(index.search('spinner').matches).not.toEqual(before[0].matches);
    expect([index.search(''), index.search('  ')]).toEqual(before);
    expect(before[0]).toEqual({ matches: libraries.withShuriken.map((entry) => ({ definitionId: entry.id, score: 0 })) });
  });

  it('reads 47 concept phrases, the longest first', () => {
    const phrases = searchConcepts(pageTaxonomy).map((concept) => concept.phrase.join(' '));
    expect(phrases).toHaveLength(47);
    expect(phrases.slice(0, 4)).toEqual(['drag along a rail', 'returns after release', 'stays in position', 'flip to repeat']);
  });
});

describe('search text', () => {
  it.each([
    ['Pop-it', 'pop it'],
    ['Café  Crème!', 'cafe creme'],
    ['3×3', '3 3'],
    ['x²', 'x2'],
    ['naïve_über', 'naive uber'],
    ['Straße', 'straße'],
    ['  ', ''],
  ])('%j reads %j', (text, normalized) => {
    expect(normalizeSearchText(text)).toBe(normalized);
  });

  it.each([
    ['spinnr', 'spinner', true],
    ['spinenr', 'spinner', true],
    ['spinnerr', 'spinner', true],
    ['spanner', 'spinner', true],
    ['spinner', 'spinner', false],
    ['sipnenr', 'spinner', false],
    ['knob', 'knbo', true],
    ['kno', 'knob', false],
    ['spin', 'spinner', false],
  ])('%j near %j: %s', (word, token, near) => {
    expect(isNearMatch(word, token)).toBe(near);
  });
});

describe('family grouping', () => {
  const families = (library: readonly LibraryDefinition[], query: string) =>
    groupByFamily(library, pageTaxonomy, buildToySearch(library, pageTaxonomy).search(query));

  it('lists every family with a match in taxonomy order when scores tie', () => {
    expect(families(builtinDefinitions, '').map((f) => `${f.family.id} ${f.score}`)).toEqual([
      'spinners 0',
      'clickers 0',
      'knobs 0',
      'toggles 0',
      'pop-its 0',
    ]);
  });

  it('puts the best family first and its best version first', () => {
    const [spinners, ...rest] = families(libraries.withShuriken, 'spinner');
    expect(rest).toEqual([]);
    expect(spinners.versions.map((d) => d.id)).toEqual(['spinner', 'shuriken-spinner']);
    expect(spinners.matchingVersions.map((d) => d.id)).toEqual(['spinner', 'shuriken-spinner']);
    expect([spinners.bestMatchId, spinners.score]).toEqual(['spinner', 400]);
  });

  it.each([
    ['downloaded', libraries.builtin, []],
    ['downloaded', [...builtinDefinitions, downloadableSpinner(true)], ['spinners shuriken-spinner']],
    ['spin bundled', libraries.withShuriken, ['spinners spinner', 'knobs knob']],
  ])('%j keeps only versions of that source', (query, library, expected) => {
    expect(families(library, query).map((f) => `${f.family.id} ${f.matchingVersions.map((d) => d.id).join(',')}`)).toEqual(expected);
  });
});

describe('family member', () => {
  const spinners = (library: readonly LibraryDefinition[], query = '') =>
    groupByFamily(library, pageTaxonomy, buildToySearch(library, pageTaxonomy).search(query))[0];
  const installed = [...builtinDefinitions, downloadableSpinner(true)];
  const withoutDefault = [downloadableSpinner(false), { ...downloadableSpinner(true), id: 'star-spinner' }];

  it.each([
    ['searching takes the best match over the remembered one', spinners(installed, 'spinner'), 'shuriken-spinner', true, 'spinner'],
    ['the remembered model when it matches', spinners(installed), 'shuriken-spinner', false, 'shuriken-spinner'],
    ['the default model when ready', spinners(installed), 'gone', false, 'spinner'],
    ['the first ready version without the default', spinners(withoutDefault), null, false, 'star-spinner'],
    ['the default model even when nothing is ready', spinners([downloadableSpinner(false), { ...downloadableSpinner(false), id: 'spinner' }]), null, false, 'spinner'],
  ])('%s', (_case, result, remembered, searching, expected) => {
    expect(pickFamilyMember(result, remembered, searching)).toBe(expected);
  });
});

describe('the index', () => {
  it('is kept while only download progress changes, rebuilt when the search text does', () => {
    const { result, rerender } = renderHook(({ library }) => useToySearch(library, pageTaxonomy), {
      initialProps: { library: [...builtinDefinitions, downloadableSpinner(false, 0.1)] },
    });
    const first = result.current;
    rerender({ library: [...builtinDefinitions, downloadableSpinner(false, 0.6)] });
    expect(result.current).toBe(first);
    rerender({ library: [...builtinDefinitions, { ...downloadableSpinner(true), name: 'Ninja Star' }] });
    expect(result.current).not.toBe(first);
    expect(result.current.search('ninja').matches).toEqual([{ definitionId: 'shuriken-spinner', score: 100 }]);
  });
});
