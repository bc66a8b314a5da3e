// What one key press does in the quick menu, worked out from the rows and the highlighted one.
import type { StepDirection } from './activateItem.ts';
import type { QuickMenuItem } from './quickMenuModel.ts';

export interface MenuKeyEffect {
  /** The row to highlight. */
  readonly highlight?: number;
  /** The row to run, and the step direction for the size row. */
  readonly run?: { readonly index: number; readonly direction?: StepDirection };
  readonly close?: boolean;
  /** Whether the key's default action is prevented. */
  readonly prevent: boolean;
}

const nothing: MenuKeyEffect = { prevent: false };

export function menuKeyEffect(key: string, items: readonly QuickMenuItem[], activeIndex: number): MenuKeyEffect {
  const count = items.length;
  if (count === 0) return nothing;
  const active = Math.min(Math.max(activeIndex, 0), count - 1);
  switch (key) {
    case 'Escape':
      return { close: true, prevent: false };
    case 'ArrowDown':
      return { highlight: (active + 1) % count, prevent: true };
    case 'ArrowUp':
      return { highlight: (active - 1 + count) % count, prevent: true };
    case 'Home':
      return { highlight: 0, prevent: true };
    case 'End':
      return { highlight: count - 1, prevent: true };
    case 'ArrowLeft':
    case 'ArrowRight':
      return items[active].kind === 'stepper'
        ? { run: { index: active, direction: key === 'ArrowLeft' ? 'down' : 'up' }, prevent: true }
        : nothing;
    case 'Enter':
    case ' ':
      return { run: { index: active }, prevent: true };
  }
  const typed = key.toLowerCase();
  const index = items.findIndex((item) => item.key === typed);
  if (index < 0) return nothing;
  return items[index].kind === 'stepper'
    ? { highlight: index, prevent: true }
    : { highlight: index, run: { index }, prevent: true };
}
