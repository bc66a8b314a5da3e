import type { ToyOption } from '../../types/bridge.ts';

/** How an option is edited: a slider, a stepper, a row of segments, or a drop-down list. */
export type OptionLayout = 'range' | 'stepper' | 'segmented' | 'dropdown';

/** The most choices a segmented row shows; more go into a drop-down list. */
export const maxSegments = 4;

export function optionLayout(option: Pick<ToyOption, 'kind' | 'choices'>): OptionLayout {
  if (option.kind === 'range') return 'range';
  if (option.kind === 'int') return 'stepper';
  return (option.choices?.length ?? 0) <= maxSegments ? 'segmented' : 'dropdown';
}
