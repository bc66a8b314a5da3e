// The rule a stored look must pass: the same as the native side's rule for a look in a command.
import type { Look } from '../types/bridge.ts';
import { isRotation } from './rotation.ts';
import { isPlainObject, isSlug } from './values.ts';

const lookKeys = ['colors', 'options', 'rotation'];
const colorPattern = /^#[0-9a-fA-F]{6}$/;

const isOptionValue = (value: unknown): boolean =>
  (typeof value === 'number' && Number.isFinite(value) && Math.abs(value) <= 1000) ||
  (isSlug(value) && value.length <= 40);

const isColorValue = (value: unknown): boolean =>
  typeof value === 'string' && colorPattern.test(value);

function isMap(value: unknown, isValue: (value: unknown) => boolean): boolean {
  if (!isPlainObject(value)) return false;
  const entries = Object.entries(value);
  return entries.length <= 16 && entries.every(([key, entry]) => isSlug(key) && isValue(entry));
}

/** Only and all of "options", "colors" and "rotation", each valid; no nulls. */
export function isLook(value: unknown): value is Look {
  if (!isPlainObject(value)) return false;
  const keys = Object.keys(value).sort();
  if (keys.length !== lookKeys.length || keys.some((key, i) => key !== lookKeys[i])) return false;
  return (
    isMap(value.options, isOptionValue) &&
    isMap(value.colors, isColorValue) &&
    isRotation(value.rotation)
  );
}
