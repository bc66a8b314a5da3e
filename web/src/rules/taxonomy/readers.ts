// Strict readers of the page's own documents: each returns the value it checked or throws an error
// whose message is built from the given label ("Invalid family name", "Duplicate intent ID").
import { isPlainObject, isSlug, type PlainObject } from '../values.ts';

const invalid = (label: string): Error => new Error(`Invalid ${label}`);

/** A non-null object that is not a list. */
export function requireObject(value: unknown, label: string): PlainObject {
  if (!isPlainObject(value)) throw invalid(label);
  return value;
}

/** A text, not blank after trimming, of at most `max` UTF-16 code units. */
export function requireText(value: unknown, max: number, label: string): string {
  if (typeof value !== 'string' || value.trim() === '' || value.length > max) throw invalid(label);
  return value;
}

export function requireSlug(value: unknown, label: string): string {
  if (!isSlug(value)) throw invalid(label);
  return value;
}

/** A list of at most `maxCount` elements. */
export function requireList(value: unknown, maxCount: number, label: string): readonly unknown[] {
  if (!Array.isArray(value) || value.length > maxCount) throw invalid(label);
  return value;
}

/** A list of distinct texts (exact comparison), each by `requireText`; answered immutable. */
export function requireTextList(
  value: unknown,
  maxCount: number,
  maxLength: number,
  label: string,
): readonly string[] {
  const texts = requireList(value, maxCount, label).map((entry) => requireText(entry, maxLength, label));
  if (new Set(texts).size !== texts.length) throw new Error(`Duplicate ${label}`);
  return Object.freeze(texts);
}

/** No two records with equal "id"; answered immutable. */
export function requireUniqueIds<T extends { readonly id: string }>(
  records: readonly T[],
  label: string,
): readonly T[] {
  const ids = new Set(records.map((record) => record.id));
  if (ids.size !== records.length) throw new Error(`Duplicate ${label} ID`);
  return Object.freeze([...records]);
}
