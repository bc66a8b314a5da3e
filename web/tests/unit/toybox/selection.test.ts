import { describe, expect, it } from 'vitest';
import { selectionOf, type SelectionInput } from '../../../src/features/toybox/selection.ts';
import type { DesignRecord } from '../../../src/types/bridge.ts';
import { deskToy, spinnerDefinition } from './support.ts';

const spinner = spinnerDefinition();
const knob = spinnerDefinition({ id: 'knob', type: 'knob', name: 'Knob', familyId: 'knobs' });
const design = (id: string, type: string): DesignRecord => ({
  id,
  name: id,
  type,
  scale: 1,
  look: { options: {}, colors: {}, rotation: [0, 0, 0, 1] },
  summary: [],
});
const base: SelectionInput = {
  view: 'library',
  toys: [deskToy('1', 'spinner'), deskToy('2', 'knob')],
  designs: [design('a', 'knob'), design('b', 'spinner')],
  selectedToyId: '2',
  selectedDesignId: 'b',
  selectedType: 'knob',
  definitionsByType: new Map([
    ['spinner', spinner],
    ['knob', knob],
  ]),
};

describe('what the inspector shows', () => {
  it.each<[string, Partial<SelectionInput>, { desk?: string; instance?: string; design?: string; definition?: string }]>([
    ['the library: the selected type, no instance or design', {}, { desk: '2', definition: 'knob' }],
    ['the desk: the picked toy', { view: 'desktop' }, { desk: '2', instance: '2', definition: 'knob' }],
    ['the desk: a picked toy that has gone falls back to the first', { view: 'desktop', selectedToyId: '9' }, { desk: '1', instance: '1', definition: 'spinner' }],
    ['the desk with no toys: nothing', { view: 'desktop', toys: [] }, {}],
    ['designs: the picked design', { view: 'designs' }, { desk: '2', design: 'b', definition: 'spinner' }],
    ['designs: a deleted design falls back to the first', { view: 'designs', selectedDesignId: 'zz' }, { desk: '2', design: 'a', definition: 'knob' }],
    ['designs: a type that left the catalogue has no definition', { view: 'designs', designs: [design('c', 'gone')] }, { desk: '2', design: 'c' }],
    ['the library: a type that left the catalogue has no definition', { selectedType: 'gone' }, { desk: '2' }],
  ])('%s', (_name, change, expected) => {
    const shown = selectionOf({ ...base, ...change });
    expect({
      desk: shown.deskToy?.id,
      instance: shown.instance?.id,
      design: shown.design?.id,
      definition: shown.definition?.id,
    }).toEqual({ desk: undefined, instance: undefined, design: undefined, definition: undefined, ...expected });
  });
});
