import '../../styles/look-controls.css';
import { useState } from 'react';
import type { ColorChanges, ToyInstance } from '../../types/bridge.ts';
import { SlotPalette } from './SlotPalette.tsx';
import { useWellFormedToy } from './useWellFormedToy.ts';

export interface ColorSlotsProps {
  toy: ToyInstance;
  disabled?: boolean;
  onColors: (colors: ColorChanges) => void;
}

/** The toy's colour slots; a slot's row opens its palette, at most one at a time. */
export function ColorSlots({ toy: givenToy, disabled, onColors }: ColorSlotsProps) {
  const toy = useWellFormedToy(givenToy);
  const toyId = toy?.id;
  const [openSlot, setOpenSlot] = useState<string | null>(null);
  const [openFor, setOpenFor] = useState(toyId);
  let shownSlot = openSlot;
  if (openFor !== toyId) {
    shownSlot = null;
    setOpenFor(toyId);
    setOpenSlot(null);
  }
  if (!toy) return null;

  return (
    <div className="color-controls">
      <div className="color-slots">
        {toy.colors.map((slot) => {
          const open = slot.id === shownSlot;
          return (
            <div className="color-slot" key={slot.id}>
              <button
                type="button"
                className="color-slot-row"
                aria-expanded={open}
                aria-label={`${slot.label} color`}
                disabled={disabled}
                onClick={() => setOpenSlot(open ? null : slot.id)}
              >
                <span>{slot.label}</span>
                <span className="color-slot-value" title={slot.value.toUpperCase()}>
                  <i style={{ background: slot.value }} />
                </span>
              </button>
              {open && <SlotPalette key={slot.id} slot={slot} disabled={disabled} onColors={onColors} />}
            </div>
          );
        })}
      </div>
    </div>
  );
}
