/**
 * The share of a slider's track that its value fills, as the CSS percentage the styles read from
 * `--range-fill`. A slider whose minimum is not below its maximum has nothing to fill (the
 * browser then puts its thumb at the start), so it reads "0%" instead of dividing by zero.
 */
export function rangeFill(value: number, min: number, max: number): string {
  const span = max - min;
  if (!(span > 0) || !Number.isFinite(value)) return '0%';
  const share = Math.min(Math.max((value - min) / span, 0), 1);
  return `${share * 100}%`;
}

/** A number rounded to the nearest whole number, halves upwards (2.5 gives 3, -2.5 gives -2). */
export const roundHalfUp = (value: number): number => Math.floor(value + 0.5);
