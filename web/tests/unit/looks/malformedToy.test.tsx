import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ColorSlots } from '../../../src/features/looks/ColorSlots.tsx';
import { LookPresets } from '../../../src/features/looks/LookPresets.tsx';
import { OptionControls } from '../../../src/features/looks/OptionControls.tsx';
import { ResetColorsButton } from '../../../src/features/looks/ResetColorsButton.tsx';
import { wellFormedToy } from '../../../src/rules/wellFormedToy.ts';
import type { ToyInstance, ToyOption } from '../../../src/types/bridge.ts';
import { clicker } from './toys.ts';

afterEach(cleanup);

const base = { id: '3', type: 'spinner', scale: 1, volume: 1, sound: true, hidden: false };

// Toys as a faulty engine could send them; each must render with defaults, none may throw.
const malformed: [string, unknown][] = [
  ['no colours, options, presets, actions or rotation', base],
  ['every list null', { ...base, colors: null, options: null, presets: null, actions: null, rotation: null }],
  ['lists that are objects', { ...base, colors: { body: '#ffffff' }, options: {}, presets: {}, actions: 'x', rotation: {} }],
  ['lists of junk', { ...base, colors: [null, 3, 'x', {}], options: [null, [], { id: 1 }], presets: [null, 'p'], actions: [7] }],
  [
    'entries with missing or wrong fields',
    {
      ...base,
      colors: [{ id: 'body', value: 'red' }, { id: 'glow', value: '#ffb703', default: 4 }],
      options: [
        { id: 'speed', kind: 'range', value: 'fast' },
        { id: 'keys', kind: 'int', value: 2, min: null, max: 'x' },
        { id: 'shape', kind: 'choice', value: 'a', choices: 'abc' },
        { id: 'mode', value: 'b', choices: [null, { id: 'b' }, { label: 'c' }] },
      ],
      presets: [{ id: 'x' }, { id: 'y', options: { keys: null, shape: 'a' }, colors: { glow: 'blue', body: '#000000' } }],
      rotation: [0, 0, 0],
    },
  ],
];

describe('a malformed toy', () => {
  it.each(malformed)('%s: every look control renders', (_, toy) => {
    const given = toy as ToyInstance;
    const onChange = vi.fn();
    expect(() =>
      render(
        <>
          <LookPresets toy={given} kind="style" onPreset={onChange} />
          <LookPresets toy={given} kind="palette" onPreset={onChange} />
          <ColorSlots toy={given} onColors={onChange} />
          <ResetColorsButton toy={given} onColors={onChange} />
          <OptionControls options={(toy as { options?: unknown }).options as readonly ToyOption[]} onChange={onChange} />
        </>,
      ),
    ).not.toThrow();
    for (const chip of screen.getAllByRole('radio')) fireEvent.click(chip);
    for (const row of document.querySelectorAll<HTMLButtonElement>('.color-slot-row')) fireEvent.click(row);
    expect(screen.getAllByRole('radiogroup')).toHaveLength(2);
  });

  it('reads with empty lists, filled-in labels and defaults, and no rotation', () => {
    expect(wellFormedToy(malformed[1][1])).toMatchObject({ colors: [], options: [], presets: [], actions: [], rotation: null });
    const toy = wellFormedToy(malformed[4][1])!;
    expect(toy.colors).toEqual([{ id: 'glow', label: 'glow', value: '#ffb703', default: '#ffb703' }]);
    expect(toy.options).toEqual([
      { id: 'keys', label: 'keys', kind: 'int', value: 2, default: 2 },
      { id: 'shape', label: 'shape', kind: 'choice', value: 'a', default: 'a', choices: [] },
      { id: 'mode', label: 'mode', kind: 'choice', value: 'b', default: 'b', choices: [{ id: 'b', label: 'b' }] },
    ]);
    expect(toy.presets).toEqual([
      { id: 'x', label: 'x', options: {}, colors: {} },
      { id: 'y', label: 'y', options: { shape: 'a' }, colors: { body: '#000000' } },
    ]);
    expect(toy.rotation).toBeNull();
  });

  it('is no toy at all when it is not an object with an id: the controls show nothing', () => {
    for (const value of [null, undefined, 'toy', [], { type: 'spinner' }]) {
      expect(wellFormedToy(value)).toBeNull();
      const { container } = render(
        <>
          <LookPresets toy={value as ToyInstance} kind="style" onPreset={() => {}} />
          <ColorSlots toy={value as ToyInstance} onColors={() => {}} />
          <ResetColorsButton toy={value as ToyInstance} onColors={() => {}} />
        </>,
      );
      expect(container.innerHTML).toBe('');
      cleanup();
    }
  });

  it('leaves a well-formed toy as the engine sent it', () => {
    expect(wellFormedToy(clicker)).toEqual(clicker);
  });
});
