import { describe, expect, it } from 'vitest';
import { isLook } from '../../../src/rules/look.ts';
import { identityRotation, isRotation, isUpright } from '../../../src/rules/rotation.ts';
import { isSlug, isText } from '../../../src/rules/values.ts';
import type { Rotation } from '../../../src/types/bridge.ts';

describe('text rules', () => {
  it.each<[unknown, boolean]>([
    ['spinner', true],
    ['d20', true],
    ['pop-its', true],
    ['a'.repeat(64), true],
    ['a'.repeat(65), false],
    ['', false],
    ['Pop-its', false],
    ['-pop', false],
    ['pop-', false],
    ['pop--its', false],
    ['pop_its', false],
    [42, false],
    [null, false],
  ])('isSlug(%j) is %s', (value, expected) => {
    expect(isSlug(value)).toBe(expected);
  });

  it.each<[unknown, number, boolean]>([
    ['a', 1, true],
    ['', 5, false],
    ['  ', 2, true],
    ['ab', 1, false],
    // One character outside the Basic Multilingual Plane counts as two.
    ['😀', 1, false],
    ['😀', 2, true],
    [7, 5, false],
  ])('isText(%j, %d) is %s', (value, max, expected) => {
    expect(isText(value, max)).toBe(expected);
  });
});

describe('rotation rules', () => {
  it.each<[unknown, boolean]>([
    [[0, 0, 0, 1], true],
    [[0, 0.7071, 0, 0.7071], true],
    [[0, 0, 0, 2], true],
    [[0, 0, 0.01, 0], false],
    [[0, 0, 0.0101, 0], true],
    [[0, 0, 0, 3], false],
    [[0, 0, 0, -2.01], false],
    [[0, 0, 1], false],
    [[0, 0, 0, 1, 0], false],
    [[0, 0, Number.NaN, 1], false],
    [[0, 0, Infinity, 1], false],
    [[0, 0, '0', 1], false],
    [null, false],
    ['0,0,0,1', false],
  ])('isRotation(%j) is %s', (value, expected) => {
    expect(isRotation(value)).toBe(expected);
  });

  it.each<[unknown, boolean]>([
    [null, true],
    [undefined, true],
    [[0, 0, 0, 1], true],
    [[0, 0, 0, -1], true],
    [[0, 0.0099, 0, 0.99995], false],
    [[0, 0.0099, 0, 0.999951], true],
    [[0, 0.7071, 0, 0.7071], false],
    // Anything that is no rotation counts as none.
    ['turned', true],
    [[1, 2], true],
  ])('isUpright(%j) is %s', (value, expected) => {
    expect(isUpright(value as Rotation | null | undefined)).toBe(expected);
  });

  it('identity is no turn and cannot be changed', () => {
    expect(identityRotation).toEqual([0, 0, 0, 1]);
    expect(isUpright(identityRotation)).toBe(true);
    expect(Object.isFrozen(identityRotation)).toBe(true);
  });
});

describe('isLook', () => {
  const look = { options: { keys: 4, switches: 'clicky' }, colors: { body: '#A1b2C3' }, rotation: [0, 0, 0, 1] };

  it.each<[string, unknown, boolean]>([
    ['a full look', look, true],
    ['empty maps and no turn', { options: {}, colors: {}, rotation: [0, 0, 0, 1] }, true],
    ['no rotation', { options: {}, colors: {} }, false],
    ['a fourth key', { ...look, scale: 1 }, false],
    ['a null option', { ...look, options: { keys: null } }, false],
    ['a null colour', { ...look, colors: { body: null } }, false],
    ['an option of 1000', { ...look, options: { keys: 1000 } }, true],
    ['an option of 1001', { ...look, options: { keys: -1001 } }, false],
    ['an option text of 40', { ...look, options: { feel: 'a'.repeat(40) } }, true],
    ['an option text of 41', { ...look, options: { feel: 'a'.repeat(41) } }, false],
    ['an option text that is no slug', { ...look, options: { feel: 'Clicky' } }, false],
    ['a key that is no slug', { ...look, colors: { Body: '#000000' } }, false],
    ['a short colour', { ...look, colors: { body: '#000' } }, false],
    ['16 options', { ...look, options: Object.fromEntries(Array.from({ length: 16 }, (_, i) => [`o${i}`, i])) }, true],
    ['17 options', { ...look, options: Object.fromEntries(Array.from({ length: 17 }, (_, i) => [`o${i}`, i])) }, false],
    ['a rotation out of bounds', { ...look, rotation: [0, 0, 0, 3] }, false],
    ['a list', [look], false],
    ['null', null, false],
  ])('%s: %s', (_, value, expected) => {
    expect(isLook(value)).toBe(expected);
  });
});
