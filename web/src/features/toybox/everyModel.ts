export const everyModelStorageKey = 'tumblora.everyModel';

export type EveryModelStorage = Pick<Storage, 'getItem' | 'setItem'>;

// The page's web storage, or none where the web view refuses it.
export function webStorage(): EveryModelStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// On only for the stored text "1"; a read that fails counts as off.
export function readEveryModel(storage: EveryModelStorage | null): boolean {
  try {
    return storage?.getItem(everyModelStorageKey) === '1';
  } catch {
    return false;
  }
}

// A write that fails is dropped: the setting still changes for this page's life.
export function writeEveryModel(storage: EveryModelStorage | null, on: boolean): void {
  try {
    storage?.setItem(everyModelStorageKey, on ? '1' : '0');
  } catch {
    // Storage full or refused.
  }
}
