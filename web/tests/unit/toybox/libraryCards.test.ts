import { describe, expect, it } from 'vitest';
import { libraryCards, type LibraryCardsInput } from '../../../src/features/toybox/libraryCards.ts';
import type { FamilyResult } from '../../../src/rules/search/groupByFamily.ts';
import { spinnerDefinition } from './support.ts';

const spinner = spinnerDefinition();
const gear = spinnerDefinition({ id: 'gear-spinner', type: 'gear-spinner', name: 'Gear Spinner' });
const knob = spinnerDefinition({ id: 'knob', type: 'knob', name: 'Knob', familyId: 'knobs' });
const family = (id: string, name: string, defaultModel: string) => ({ id, name, categoryId: 'spin-turn', subtitle: '', defaultModel });
const results: FamilyResult[] = [
  { family: family('spinners', 'Spinner', 'spinner'), versions: [spinner, gear], matchingVersions: [gear, spinner], bestMatchId: 'gear-spinner', score: 100 },
  { family: family('knobs', 'Knob', 'knob'), versions: [knob], matchingVersions: [knob], bestMatchId: 'knob', score: 50 },
];
const base: LibraryCardsInput = {
  familyResults: results,
  everyModel: false,
  familyChoices: {},
  searching: false,
  shown: gear,
  definitionsByType: new Map([spinner, gear, knob].map((d) => [d.type, d])),
};
const summary = (input: Partial<LibraryCardsInput>) =>
  libraryCards({ ...base, ...input }).map((card) => [card.key, card.toy.id, card.result.family.name, card.result.versions.length, card.selected]);

describe('library cards', () => {
  it.each<[string, Partial<LibraryCardsInput>, unknown[]]>([
    ['one card per family, its default model, selected by family', {}, [['spinners', 'spinner', 'Spinner', 2, true], ['knobs', 'knob', 'Knob', 1, false]]],
    ['the model last chosen in the family', { familyChoices: { spinners: 'gear-spinner' } }, [['spinners', 'gear-spinner', 'Spinner', 2, true], ['knobs', 'knob', 'Knob', 1, false]]],
    ['while searching, the best match', { searching: true }, [['spinners', 'gear-spinner', 'Spinner', 2, true], ['knobs', 'knob', 'Knob', 1, false]]],
    [
      'every model: one card per matching model, named after it, selected by model',
      { everyModel: true },
      [['gear-spinner', 'gear-spinner', 'Gear Spinner', 1, true], ['spinner', 'spinner', 'Spinner', 1, false], ['knob', 'knob', 'Knob', 1, false]],
    ],
  ])('%s', (_name, input, expected) => {
    expect(summary(input)).toEqual(expected);
  });
});
