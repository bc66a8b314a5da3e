import type { ToyInstance } from '../../types/bridge.ts';

/**
 * Each desk toy's label in list order: its name and its number among the toys of its type so far
 * (Spinner 1, Spinner 2, Knob 1), so numbers close up when a toy goes.
 */
export function deskRowLabels(toys: readonly ToyInstance[], nameOf: (type: string) => string): string[] {
  const counts = new Map<string, number>();
  return toys.map((toy) => {
    const count = (counts.get(toy.type) ?? 0) + 1;
    counts.set(toy.type, count);
    return `${nameOf(toy.type)} ${count}`;
  });
}
