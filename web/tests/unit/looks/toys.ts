// Toys of the kind the engine reports, for the look controls' tests.
import type { ToyInstance } from '../../../src/types/bridge.ts';

export const clicker: ToyInstance = {
  id: '7',
  type: 'clicker',
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  colors: [
    { id: 'body', label: 'Body', value: '#f2f2f2', default: '#f2f2f2' },
    { id: 'keys', label: 'Keys', value: '#1c1d21', default: '#1c1d21' },
    { id: 'glow', label: 'Glow', value: '#ffb703', default: '#ffb703' },
    { id: 'base', label: 'Base', value: '#5b6068', default: '#5b6068' },
    { id: 'trim', label: 'Trim', value: '#c9ccd1', default: '#c9ccd1' },
  ],
  options: [
    { id: 'keys', label: 'Keys', kind: 'int', value: 1, default: 1, min: 1, max: 4, group: 'layout' },
    { id: 'feel', label: 'Feel', kind: 'choice', value: 'soft', default: 'soft', group: 'feel', choices: [
      { id: 'soft', label: 'Soft' },
      { id: 'clicky', label: 'Clicky' },
    ] },
  ],
  presets: [
    { id: 'macro-pad', label: 'Macro pad', options: { keys: 4 }, colors: { body: '#1c1d21', keys: '#E63946' } },
    { id: 'panic-key', label: 'Panic key', options: { keys: 1, feel: 'clicky' }, colors: {} },
    { id: 'ember', label: 'Ember', options: {}, colors: { body: '#ff6a3d', glow: '#ffd166' } },
    { id: 'plain', label: 'Plain', options: {}, colors: {} },
  ],
  actions: [{ id: 'lock', label: 'Lock', checked: false }],
};

export const withColors = (toy: ToyInstance, values: Record<string, string>): ToyInstance => ({
  ...toy,
  colors: toy.colors?.map((slot) => (slot.id in values ? { ...slot, value: values[slot.id] } : slot)),
});

export const withOptions = (toy: ToyInstance, values: Record<string, number | string>): ToyInstance => ({
  ...toy,
  options: toy.options?.map((option) => (option.id in values ? { ...option, value: values[option.id] } : option)),
});
