import type { Look } from '../../types/bridge.ts';
import { isUpright } from '../rotation.ts';

// The scale plays no part: a toy at its defaults is not customised at any size.
export function isLookCustomized(look: Look): boolean {
  return Object.keys(look.options).length > 0 || Object.keys(look.colors).length > 0 || !isUpright(look.rotation);
}
