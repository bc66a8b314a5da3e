import { Minus, Plus } from 'lucide-react';
import type { CSSProperties } from 'react';
import type { OptionValue, ToyOption } from '../../types/bridge.ts';
import type { OptionLayout } from './optionLayout.ts';

export interface OptionRowProps {
  option: ToyOption;
  layout: Exclude<OptionLayout, 'range'>;
  disabled?: boolean;
  onChange: (id: string, value: OptionValue | null) => void;
}

/** One integer or choice option: its label, then a stepper, a segmented row or a drop-down list. */
export function OptionRow({ option, layout, disabled, onChange }: OptionRowProps) {
  const labelId = `option-${option.id}`;
  const choices = option.choices ?? [];
  const value = option.value;

  let editor;
  if (layout === 'stepper') {
    const count = typeof value === 'number' ? value : Number(value);
    editor = (
      <div className="stepper" role="group" aria-labelledby={labelId}>
        <button
          type="button"
          className="button secondary icon-only"
          aria-label={`Fewer: ${option.label}`}
          disabled={disabled || (option.min !== undefined && count <= option.min)}
          onClick={() => onChange(option.id, count - 1)}
        >
          <Minus size={14} />
        </button>
        <output>{value}</output>
        <button
          type="button"
          className="button secondary icon-only"
          aria-label={`More: ${option.label}`}
          disabled={disabled || (option.max !== undefined && count >= option.max)}
          onClick={() => onChange(option.id, count + 1)}
        >
          <Plus size={14} />
        </button>
      </div>
    );
  } else if (layout === 'segmented') {
    const columns = { gridTemplateColumns: `repeat(${choices.length}, minmax(0, 1fr))` } as CSSProperties;
    editor = (
      <div className="segmented" role="group" aria-labelledby={labelId} style={columns}>
        {choices.map((choice) => (
          <button
            key={choice.id}
            type="button"
            aria-pressed={choice.id === value}
            disabled={disabled}
            onClick={() => onChange(option.id, choice.id)}
          >
            {choice.label}
          </button>
        ))}
      </div>
    );
  } else {
    editor = (
      <select
        aria-labelledby={labelId}
        value={String(value)}
        disabled={disabled}
        onChange={(event) => onChange(option.id, event.target.value)}
      >
        {choices.map((choice) => (
          <option key={choice.id} value={choice.id}>
            {choice.label}
          </option>
        ))}
      </select>
    );
  }

  return (
    <div className="option-row">
      <span className="option-label" id={labelId}>
        {option.label}
      </span>
      {editor}
    </div>
  );
}
