import { describe, expect, it } from 'vitest';
import {
  colorsAtDefault,
  optionsAtDefault,
  presetCommand,
  presetKind,
  presetsOfKind,
  sameColor,
  selectedPreset,
  slotColors,
  type PresetKind,
} from '../../../src/rules/presets.ts';
import type { ToyInstance, ToyPreset } from '../../../src/types/bridge.ts';

const macroPad: ToyPreset = { id: 'macro-pad', label: 'Macro pad', options: { keys: 4 }, colors: { case: '#E8E4DA', caps: '#3a3f4b' } };
const bigKey: ToyPreset = { id: 'big-key', label: 'Big key', options: { keys: 1 }, colors: {} };
const midnight: ToyPreset = { id: 'midnight', label: 'Midnight', options: {}, colors: { case: '#1f2430' } };
const blank: ToyPreset = { id: 'blank', label: 'Blank', options: {}, colors: {} };

const clicker = (options: Record<string, number | string> = {}, colors: Record<string, string> = {}): ToyInstance => ({
  id: '7',
  type: 'clicker',
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: null,
  options: [
    { id: 'keys', label: 'Keys', kind: 'int', value: options.keys ?? 1, default: 1, min: 1, max: 18 },
    { id: 'feel', label: 'Feel', kind: 'choice', value: options.feel ?? 'linear', default: 'linear' },
  ],
  colors: [
    { id: 'case', label: 'Case', value: colors.case ?? '#ffffff', default: '#FFFFFF' },
    { id: 'caps', label: 'Caps', value: colors.caps ?? '#000000', default: '#000000' },
  ],
  presets: [macroPad, midnight, bigKey, blank],
  actions: [],
});

describe('preset kinds and defaults', () => {
  it('sorts presets by whether they name an option, keeping the toy order', () => {
    expect([macroPad, midnight, bigKey, blank].map(presetKind)).toEqual(['style', 'palette', 'style', 'palette']);
    expect(presetsOfKind(clicker(), 'style').map((p) => p.id)).toEqual(['macro-pad', 'big-key']);
    expect(presetsOfKind(clicker(), 'palette').map((p) => p.id)).toEqual(['midnight', 'blank']);
  });

  it('compares colours ignoring case and options strictly', () => {
    expect(sameColor('#ABCDEF', '#abcdef')).toBe(true);
    expect(sameColor('#abcdef', '#abcdee')).toBe(false);
    expect(colorsAtDefault(clicker())).toBe(true);
    expect(colorsAtDefault(clicker({}, { caps: '#000001' }))).toBe(false);
    expect(optionsAtDefault(clicker())).toBe(true);
    expect(optionsAtDefault(clicker({ keys: '1' }))).toBe(false);
  });
});

describe('selectedPreset', () => {
  it.each<[string, ToyInstance, PresetKind, string | null]>([
    ['defaults in the style list', clicker(), 'style', 'original'],
    ['a style whose options match, other options differing', clicker({ keys: 4, feel: 'clicky' }), 'style', 'macro-pad'],
    ['the first matching style', clicker({ keys: 1, feel: 'clicky' }), 'style', 'big-key'],
    ['no matching style', clicker({ keys: 9 }), 'style', null],
    ['a text where the style has a number', clicker({ keys: '4' }), 'style', null],
    ['defaults in the palette list', clicker({ keys: 4 }), 'palette', 'original'],
    ['a palette, other slots at default, in another case', clicker({}, { case: '#1F2430' }), 'palette', 'midnight'],
    ['a style preset is no palette', clicker({}, { case: '#e8e4da', caps: '#3a3f4b' }), 'palette', null],
  ])('%s', (_, toy, kind, expected) => {
    expect(selectedPreset(toy, kind)).toBe(expected);
  });
});

describe('presetCommand', () => {
  const styled = clicker({ keys: 4 }, { case: '#e8e4da', caps: '#3A3F4B' });
  const styledByHand = clicker({ keys: 4 }, { case: '#e8e4da', caps: '#123456' });
  const allNull = { case: null, caps: null };

  it.each<[string, ToyInstance, ToyPreset | undefined, PresetKind, object, object]>([
    ['a style with colours', clicker(), macroPad, 'style', { keys: 4 }, { case: '#E8E4DA', caps: '#3a3f4b' }],
    ['a palette with colours', clicker(), midnight, 'palette', {}, { case: '#1f2430', caps: null }],
    ['a colourless style while the last style shows', styled, bigKey, 'style', { keys: 1 }, allNull],
    ['a colourless style after a colour chosen by hand', styledByHand, bigKey, 'style', { keys: 1 }, {}],
    ['a colourless palette', styled, blank, 'palette', {}, {}],
    ['original styles while the last style shows', styled, undefined, 'style', { keys: null, feel: null }, allNull],
    ['original styles after a colour chosen by hand', styledByHand, undefined, 'style', { keys: null, feel: null }, {}],
    ['original palette', styled, undefined, 'palette', {}, allNull],
  ])('%s', (_, toy, preset, kind, options, colors) => {
    expect(presetCommand(toy, preset, kind)).toEqual({ kind: 'preset', id: '7', options, colors });
  });

  it('maps every slot to the preset colour or null', () => {
    expect(slotColors(clicker(), midnight)).toEqual({ case: '#1f2430', caps: null });
    expect(slotColors(clicker())).toEqual(allNull);
  });
});

describe('malformed toys', () => {
  const base = clicker();
  const broken = (parts: Record<string, unknown>) => ({ ...base, ...parts }) as unknown as ToyInstance;

  it.each<[string, ToyInstance]>([
    ['missing lists', broken({ colors: undefined, options: undefined, presets: undefined, actions: undefined })],
    ['lists of the wrong kind', broken({ colors: 'red', options: 4, presets: {}, actions: null })],
    ['lists of junk', broken({ colors: [null, 3, 'x'], options: [[], null], presets: [null, 'mega'] })],
  ])('%s count as empty', (_, toy) => {
    expect(colorsAtDefault(toy)).toBe(true);
    expect(optionsAtDefault(toy)).toBe(true);
    expect(presetsOfKind(toy, 'style')).toEqual([]);
    expect(selectedPreset(toy, 'style')).toBe('original');
    expect(selectedPreset(toy, 'palette')).toBe('original');
    expect(slotColors(toy)).toEqual({});
    expect(presetCommand(toy, undefined, 'style')).toEqual({ kind: 'preset', id: '7', options: {}, colors: {} });
  });

  it('reads a preset without maps as a palette that changes nothing', () => {
    const odd = { id: 'odd', label: 'Odd', options: null, colors: 'blue' } as unknown as ToyPreset;
    const toy = broken({ presets: [odd] });
    expect(presetKind(odd)).toBe('palette');
    expect(presetCommand(toy, odd, 'palette')).toEqual({ kind: 'preset', id: '7', options: {}, colors: {} });
  });
});
