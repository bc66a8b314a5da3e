import { roundHalfUp } from '../../components/rangeFill.ts';
import { optionSummaries } from '../../rules/looks/optionSummaries.ts';
import { isUpright } from '../../rules/rotation.ts';
import type { ToyInstance } from '../../types/bridge.ts';

/**
 * How a desk toy differs from its defaults, in one line: its changed options, "turned", its size
 * and "hidden", joined by " · "; "As it comes" when nothing differs. Colours are not named here:
 * the desk row shows them as dots.
 */
export function placedToySummary(toy: ToyInstance, hidden: boolean): string {
  const parts = [
    ...optionSummaries(toy),
    isUpright(toy.rotation) ? '' : 'turned',
    toy.scale === 1 ? '' : `${roundHalfUp(toy.scale * 100)}% size`,
    hidden ? 'hidden' : '',
  ].filter((part) => part !== '');
  return parts.length > 0 ? parts.join(' · ') : 'As it comes';
}
