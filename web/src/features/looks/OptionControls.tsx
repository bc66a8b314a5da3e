import { useMemo } from 'react';
import { RangeControl } from '../../components/RangeControl.tsx';
import { wellFormedOptions } from '../../rules/wellFormedToy.ts';
import type { OptionValue, ToyOption } from '../../types/bridge.ts';
import { OptionRow } from './OptionRow.tsx';
import { optionLayout } from './optionLayout.ts';

export interface OptionControlsProps {
  options: readonly ToyOption[];
  disabled?: boolean;
  /** An option's new value, or null for its default. */
  onChange: (id: string, value: OptionValue | null) => void;
}

/** The editors of a toy's layout or feel options, in the engine's order. */
export function OptionControls({ options: givenOptions, disabled, onChange }: OptionControlsProps) {
  const options = useMemo(() => wellFormedOptions(givenOptions), [givenOptions]);
  return (
    <div className="option-controls">
      {options.map((option) => {
        const layout = optionLayout(option);
        if (layout !== 'range') {
          return <OptionRow key={option.id} option={option} layout={layout} disabled={disabled} onChange={onChange} />;
        }
        const value = typeof option.value === 'number' ? option.value : Number(option.value);
        return (
          <RangeControl
            key={option.id}
            label={option.label}
            value={value}
            min={option.min}
            max={option.max}
            step={option.step}
            // An option that names no unit shows a bare number, not the slider's own "%".
            unit={option.unit ?? ''}
            disabled={disabled}
            onChange={(next) => onChange(option.id, next)}
            onReset={option.value !== option.default ? () => onChange(option.id, null) : undefined}
          />
        );
      })}
    </div>
  );
}
