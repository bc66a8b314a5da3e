import type { StepDirection } from './activateItem.ts';

export interface SizeStepperProps {
  readonly value: string | undefined;
  readonly canStepDown: boolean;
  readonly canStepUp: boolean;
  readonly onStep: (direction: StepDirection) => void;
}

// The buttons never take the focus: the menu's keys are heard on the whole page, and a focused
// button would run a second time on Enter or space.
const keepFocus = (event: { preventDefault: () => void }) => event.preventDefault();

/** The size row's end: one step smaller, the size, one step larger. */
export function SizeStepper({ value, canStepDown, canStepUp, onStep }: SizeStepperProps) {
  return (
    <span className="toy-menu-stepper">
      <button
        type="button"
        aria-label="Smaller size"
        tabIndex={-1}
        disabled={!canStepDown}
        onMouseDown={keepFocus}
        onClick={() => onStep('down')}
      >
        ‹
      </button>
      <output>{value}</output>
      <button
        type="button"
        aria-label="Larger size"
        tabIndex={-1}
        disabled={!canStepUp}
        onMouseDown={keepFocus}
        onClick={() => onStep('up')}
      >
        ›
      </button>
    </span>
  );
}
