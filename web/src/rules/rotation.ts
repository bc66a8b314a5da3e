// A toy's orientation: a unit quaternion [x, y, z, w], or null for a toy without orientation control.
import type { Rotation } from '../types/bridge.ts';

/** No turn: what Straighten sends, and the rotation of a look taken from a toy without one. */
export const identityRotation: Rotation = Object.freeze([0, 0, 0, 1] as const);

/** Exactly 4 finite numbers, each of magnitude at most 2, with a Euclidean length above 0.01. */
export function isRotation(value: unknown): value is Rotation {
  if (!Array.isArray(value) || value.length !== 4) return false;
  if (!value.every((part) => typeof part === 'number' && Number.isFinite(part) && Math.abs(part) <= 2)) {
    return false;
  }
  return Math.hypot(...(value as number[])) > 0.01;
}

// The fourth component is the cosine of half the turn: above this the turn is under about 1.15°.
const uprightCosine = 0.99995;

/**
 * Straight: no rotation at all, or a turn too small to offer Straighten for. A value that is no
 * rotation (the engine's state may carry anything) counts as none.
 */
export function isUpright(rotation: Rotation | null | undefined): boolean {
  if (!isRotation(rotation)) return true;
  return Math.abs(rotation[3]) > uprightCosine;
}
