import { describe, expect, it } from 'vitest';
import { isLookCustomized } from '../../../src/rules/looks/isLookCustomized.ts';
import { isLookImage } from '../../../src/rules/looks/isLookImage.ts';
import { lookFromToy } from '../../../src/rules/looks/lookFromToy.ts';
import { optionSummaries } from '../../../src/rules/looks/optionSummaries.ts';
import type { Look, ToyInstance, ToyOption } from '../../../src/types/bridge.ts';

const toy = (extra: Partial<ToyInstance>): ToyInstance => ({
  id: '3',
  type: 'clicker',
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  ...extra,
});

describe('lookFromToy', () => {
  it('keeps changed options and colours (lower case) in the toy order, and the rotation as it is', () => {
    const look = lookFromToy(
      toy({
        options: [
          { id: 'keys', label: 'Keys', kind: 'int', value: 4, default: 1 },
          { id: 'feel', label: 'Feel', kind: 'choice', value: 'tactile', default: 'tactile' },
          { id: 'travel', label: 'Travel', kind: 'range', value: '1', default: 1 },
        ],
        colors: [
          { id: 'keycap', label: 'Keycap', value: '#FFAA00', default: '#ffffff' },
          { id: 'base', label: 'Base', value: '#ABCDEF', default: '#abcdef' },
        ],
        rotation: [0, 0.6, 0, 0.8],
      }),
    );
    expect(look).toEqual({ options: { keys: 4, travel: '1' }, colors: { keycap: '#ffaa00' }, rotation: [0, 0.6, 0, 0.8] });
    expect(Object.keys(look.options)).toEqual(['keys', 'travel']);
  });

  it.each([null, undefined])('takes no turn for a rotation of %s', (rotation) => {
    expect(lookFromToy(toy({ rotation })).rotation).toEqual([0, 0, 0, 1]);
  });

  it('reads option and colour lists of another shape (maps, text, null entries) as holding nothing', () => {
    for (const odd of [{}, { keys: 4 }, 'keys', [null, 3]]) {
      const malformed = toy({ options: odd, colors: odd } as unknown as Partial<ToyInstance>);
      expect(lookFromToy(malformed)).toEqual({ options: {}, colors: {}, rotation: [0, 0, 0, 1] });
      expect(optionSummaries(malformed)).toEqual([]);
    }
  });
});

describe('isLookCustomized', () => {
  const upright: Look = { options: {}, colors: {}, rotation: [0, 0, 0, 1] };
  it.each([
    ['defaults, upright', upright, false],
    ['a changed option', { ...upright, options: { keys: 4 } }, true],
    ['a changed colour', { ...upright, colors: { base: '#000000' } }, true],
    ['turned just past the threshold', { ...upright, rotation: [0, 0.0099, 0, 0.99995] }, true],
    ['turned less than the threshold', { ...upright, rotation: [0, 0.0099, 0, 0.99996] }, false],
  ] as [string, Look, boolean][])('%s: %s', (_case, look, customized) => {
    expect(isLookCustomized(look)).toBe(customized);
  });
});

describe('isLookImage', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo';
  it.each([
    [undefined, true],
    [`${png}AAAA==`, true],
    ['data:image/webp;base64,UklGRiQA', true],
    [png + 'A'.repeat(270_000 - png.length), true],
    [png + 'A'.repeat(270_001 - png.length), false],
    [`${png}AA=A`, false],
    [`${png}A===`, false],
    [`${png}A B`, false],
    ['data:image/png;base64,AAAA', false],
    ['data:image/gif;base64,R0lGODlh', false],
    [null, false],
    ['', false],
  ])('%#', (value, valid) => {
    expect(isLookImage(value)).toBe(valid);
  });
});

describe('optionSummaries', () => {
  const option = (extra: Partial<ToyOption>): ToyOption => ({ id: 'x', label: 'Size', kind: 'range', value: 1, default: 1, ...extra });
  it('names each changed option in the toy order', () => {
    const summaries = optionSummaries(
      toy({
        options: [
          option({ id: 'size', label: 'Size', kind: 'range', value: 1.5, unit: 'x' }),
          option({ id: 'same', value: 2, default: 2 }),
          option({ id: 'keys', label: 'Keys', kind: 'int', value: 10 }),
          option({ id: 'speed', label: 'Speed', kind: 'range', value: 3 }),
          option({ id: 'feel', label: 'Feel', kind: 'choice', value: 'clicky', default: 'linear', choices: [{ id: 'clicky', label: 'Clicky Blue' }] }),
          option({ id: 'grid', label: 'Grid', kind: 'choice', value: 'Six-By-Six', default: 'three', choices: [] }),
        ],
      }),
    );
    expect(summaries).toEqual(['1.5x size', '10 keys', '3 speed', 'clicky blue', 'six-by-six']);
  });

  it('has nothing to say about a toy without options', () => {
    expect(optionSummaries(toy({}))).toEqual([]);
  });
});
