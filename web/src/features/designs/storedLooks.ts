import type { Look } from '../../types/bridge.ts';
import { isLook } from '../../rules/look.ts';
import { isLookImage } from '../../rules/looks/isLookImage.ts';
import { isPlainObject } from '../../rules/values.ts';

export const looksStorageKey = 'tumblora.looks';

/** The look last given to a type's preview, with a picture of it. */
export interface StoredLook {
  readonly look: Look;
  readonly image?: string;
}

/** Toy type to its stored look, at most one per type. */
export type StoredLooks = Readonly<Record<string, StoredLook>>;

export type LooksStorage = Pick<Storage, 'getItem' | 'setItem'>;

// The page's web storage, or none where the web view refuses it.
export function pageStorage(): LooksStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// Whatever the storage holds, the answer is a map of valid entries: unreadable storage, text that
// is not JSON, or entries that fail the look and image rules give nothing for them.
export function readStoredLooks(storage: LooksStorage | null): StoredLooks {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(looksStorageKey) ?? '{}');
    if (!isPlainObject(parsed)) return {};
    return Object.fromEntries(
      Object.entries(parsed).flatMap(([type, value]) => {
        if (!isPlainObject(value) || !isLook(value.look) || !isLookImage(value.image)) return [];
        return [[type, storedLook(value.look as Look, value.image as string | undefined)]];
      }),
    );
  } catch {
    return {};
  }
}

// A failing write is ignored: the looks still change for this page's life.
export function writeStoredLooks(storage: LooksStorage | null, looks: StoredLooks): void {
  try {
    storage?.setItem(looksStorageKey, JSON.stringify(looks));
  } catch {
    // Storage full or refused.
  }
}

// "look" first, "image" only when there is one.
export function storedLook(look: Look, image?: string | null): StoredLook {
  return image ? { look, image } : { look };
}
