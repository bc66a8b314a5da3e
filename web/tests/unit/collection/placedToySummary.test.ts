import { describe, expect, it } from 'vitest';
import { placedToySummary } from '../../../src/features/collection/placedToySummary.ts';
import type { ToyInstance, ToyOption } from '../../../src/types/bridge.ts';

const toy = (extra: Partial<ToyInstance> = {}): ToyInstance => ({
  id: '1',
  type: 'clicker',
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  colors: [{ id: 'keys', label: 'Keys', value: '#FF0000', default: '#ffffff' }],
  options: [],
  ...extra,
});

const keys: ToyOption = { id: 'keys', label: 'Keys', kind: 'count', value: 4, default: 1 };
const size: ToyOption = { id: 'size', label: 'Key size', kind: 'range', value: 1.5, default: 1, unit: 'x' };
const level: ToyOption = { id: 'level', label: 'Level', kind: 'range', value: 10, default: 0 };
const shape = (value: string): ToyOption => ({
  id: 'shape',
  label: 'Shape',
  kind: 'choice',
  value,
  default: 'round',
  choices: [
    { id: 'round', label: 'Round' },
    { id: 'star', label: 'Star Burst' },
  ],
});

describe('placedToySummary', () => {
  it.each<[string, ToyInstance, boolean, string]>([
    ['defaults, upright, scale 1, visible, colours changed', toy(), false, 'As it comes'],
    ['no rotation at all counts as upright', toy({ rotation: null }), false, 'As it comes'],
    ['a choice by its label in lower case', toy({ options: [shape('star')] }), false, 'star burst'],
    ['a choice outside its choices by its value', toy({ options: [shape('Hexagon')] }), false, 'hexagon'],
    ['a count, then a range with its unit', toy({ options: [keys, size] }), false, '4 keys · 1.5x key size'],
    ['a range without a unit shows none', toy({ options: [level] }), false, '10 level'],
    ['options at their defaults are left out', toy({ options: [{ ...keys, value: 1 }, shape('round')] }), false, 'As it comes'],
    ['a turn', toy({ rotation: [0, 0.0099, 0, 0.99995] }), false, 'turned'],
    ['a turn too small to name', toy({ rotation: [0, 0.005, 0, 0.99999] }), false, 'As it comes'],
    ['a scale of 1.004 still names its size', toy({ scale: 1.004 }), false, '100% size'],
    ['a size rounded halves up', toy({ scale: 1.125 }), false, '113% size'],
    ['a smaller size', toy({ scale: 0.5 }), false, '50% size'],
    ['hidden', toy(), true, 'hidden'],
    ['every part in order', toy({ options: [keys], rotation: [0.5, 0, 0, 0.8660254], scale: 2, hidden: true }), true, '4 keys · turned · 200% size · hidden'],
  ])('%s', (_case, placed, hidden, expected) => {
    expect(placedToySummary(placed, hidden)).toBe(expected);
  });
});
