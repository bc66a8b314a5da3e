import type { ColorText, Look, OptionValue, ToyInstance } from '../../types/bridge.ts';
import { sameColor } from '../presets.ts';
import { identityRotation } from '../rotation.ts';

// What makes a toy differ from its defaults: changed options, changed colours (in lower case) and
// its rotation, taken as it is.
export function lookFromToy(toy: ToyInstance): Look {
  const options: Record<string, OptionValue> = {};
  for (const option of toy.options ?? []) {
    if (option.value !== option.default) options[option.id] = option.value;
  }
  const colors: Record<string, ColorText> = {};
  for (const slot of toy.colors ?? []) {
    if (!sameColor(slot.value, slot.default)) colors[slot.id] = slot.value.toLowerCase();
  }
  return { options, colors, rotation: toy.rotation ?? identityRotation };
}
