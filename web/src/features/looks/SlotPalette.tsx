import { PaletteSwatch } from '../../components/PaletteSwatch.tsx';
import { swatchColors } from '../../components/swatches.ts';
import { sameColor } from '../../rules/presets.ts';
import type { ColorChanges, ColorSlot } from '../../types/bridge.ts';
import { CustomColorInput } from './CustomColorInput.tsx';

export interface SlotPaletteProps {
  slot: ColorSlot;
  disabled?: boolean;
  onColors: (colors: ColorChanges) => void;
}

/** The open palette of one colour slot: sixteen swatches, a custom colour and "Original". */
export function SlotPalette({ slot, disabled, onColors }: SlotPaletteProps) {
  const pick = (color: string | null) => onColors({ [slot.id]: color });
  const current = slot.value.toLowerCase();
  return (
    <div className="palette" role="group" aria-label={`${slot.label} colors`}>
      {swatchColors.map((color) => (
        <PaletteSwatch key={color} color={color} pressed={color === current} disabled={disabled} onPick={pick} />
      ))}
      <CustomColorInput value={slot.value} disabled={disabled} onChange={pick} />
      <button
        type="button"
        className="text-button palette-original"
        disabled={disabled || sameColor(slot.value, slot.default)}
        onClick={() => pick(null)}
      >
        <i style={{ background: slot.default }} aria-hidden="true" />
        Original
      </button>
    </div>
  );
}
