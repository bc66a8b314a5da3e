import { Check } from 'lucide-react';
import { swatchCheckColor } from './swatches.ts';

export interface PaletteSwatchProps {
  /** The swatch's colour, as listed ("#e63946"). */
  color: string;
  pressed: boolean;
  disabled?: boolean;
  onPick: (color: string) => void;
}

/** One round colour button of a palette; the pressed one carries a check mark. */
export function PaletteSwatch({ color, pressed, disabled, onPick }: PaletteSwatchProps) {
  return (
    <button
      type="button"
      className="palette-swatch"
      style={{ background: color }}
      aria-label={color}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={() => onPick(color)}
    >
      {pressed && <Check size={12} strokeWidth={3} color={swatchCheckColor(color)} aria-hidden="true" />}
    </button>
  );
}
