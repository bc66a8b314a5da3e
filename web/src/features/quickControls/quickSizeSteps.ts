// The sizes the quick menu's size row steps through, smallest first.
export const quickSizeSteps: readonly number[] = Object.freeze([0.5, 0.7, 0.85, 1, 1.2, 1.4, 1.7, 2, 2.5]);

// A scale this close to a step stands on it, so stepping from it moves to the next one.
const onStep = 0.001;

/** The largest step below the scale, or none at the smallest size. */
export function sizeStepDown(scale: number): number | undefined {
  return [...quickSizeSteps].reverse().find((step) => step < scale - onStep);
}

/** The smallest step above the scale, or none at the largest size. */
export function sizeStepUp(scale: number): number | undefined {
  return quickSizeSteps.find((step) => step > scale + onStep);
}
