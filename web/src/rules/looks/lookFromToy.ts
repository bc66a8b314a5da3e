import type { ColorText, Look, OptionValue, ToyInstance } from '../../types/bridge.ts';
import { sameColor } from '../presets.ts';
import { identityRotation } from '../rotation.ts';
import { isPlainObject } from '../values.ts';

// The entries of a toy's list that are objects; a list of another shape counts as empty instead of
// stopping the page's script.
const entriesOf = <T>(list: readonly T[] | undefined): T[] =>
  Array.isArray(list) ? list.filter((entry): boolean => isPlainObject(entry)) : [];

// What makes a toy differ from its defaults: changed options, changed colours (in lower case) and
// its rotation, taken as it is.
export function lookFromToy(toy: ToyInstance): Look {
  const options: Record<string, OptionValue> = {};
  for (const option of entriesOf(toy.options)) {
    if (option.value !== option.default) options[option.id] = option.value;
  }
  const colors: Record<string, ColorText> = {};
  for (const slot of entriesOf(toy.colors)) {
    if (typeof slot.value === 'string' && !sameColor(slot.value, slot.default)) colors[slot.id] = slot.value.toLowerCase();
  }
  return { options, colors, rotation: toy.rotation ?? identityRotation };
}
