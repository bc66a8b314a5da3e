import { colorsAtDefault, slotColors } from '../../rules/presets.ts';
import type { ColorChanges, ToyInstance } from '../../types/bridge.ts';
import { useWellFormedToy } from './useWellFormedToy.ts';

export interface ResetColorsButtonProps {
  toy: ToyInstance;
  disabled?: boolean;
  onColors: (colors: ColorChanges) => void;
}

/** "Reset" of every colour slot; shown only while some slot differs from its default. */
export function ResetColorsButton({ toy: givenToy, disabled, onColors }: ResetColorsButtonProps) {
  const toy = useWellFormedToy(givenToy);
  if (!toy || colorsAtDefault(toy)) return null;
  return (
    <button
      type="button"
      className="text-button"
      aria-label="Reset colors"
      disabled={disabled}
      onClick={() => onColors(slotColors(toy))}
    >
      Reset
    </button>
  );
}
