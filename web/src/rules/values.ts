// The text and object tests the page's checks are built from. Lengths are UTF-16 code units.

export type PlainObject = Record<string, unknown>;

/** A non-null object that is not a list. */
export function isPlainObject(value: unknown): value is PlainObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const slugPattern = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

/** Runs of lower-case ASCII letters and digits joined by single hyphens, at most 64 characters. */
export function isSlug(value: unknown): value is string {
  return typeof value === 'string' && value.length <= 64 && slugPattern.test(value);
}

/** A text of 1 to `max` characters; nothing is trimmed. */
export function isText(value: unknown, max: number): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= max;
}
