import type { ToyInstance, ToyOption } from '../../types/bridge.ts';
import { isPlainObject } from '../values.ts';

// One short text per changed option, in the toy's order: "mega" for a choice, "1.5x size" for a
// range with a unit, "4 keys" for a count.
export function optionSummaries(toy: ToyInstance): string[] {
  // A list of another shape counts as empty instead of stopping the page's script.
  const options: ToyOption[] = Array.isArray(toy.options) ? toy.options.filter((entry): boolean => isPlainObject(entry)) : [];
  return options.filter((option) => option.value !== option.default).map(optionSummary);
}

function optionSummary(option: ToyOption): string {
  if (option.kind === 'choice') {
    const choice = option.choices?.find((candidate) => candidate.id === option.value);
    return (choice ? choice.label : String(option.value)).toLowerCase();
  }
  const unit = option.kind === 'range' ? (option.unit ?? '') : '';
  return `${String(option.value)}${unit} ${option.label.toLowerCase()}`;
}
