import { useCallback, useRef, useState } from 'react';
import {
  pageStorage,
  readStoredLooks,
  storedLook,
  writeStoredLooks,
  type LooksStorage,
  type StoredLook,
  type StoredLooks,
} from './storedLooks.ts';

/** The stored looks, and the one way to change them. */
export interface LooksStore {
  readonly looks: StoredLooks;
  readonly setLook: (type: string, entry: StoredLook | null | undefined) => void;
}

// Read once when the view mounts; every change is written back whole.
export function useLooksStore(storage: LooksStorage | null = pageStorage()): LooksStore {
  const [looks, setLooks] = useState(() => readStoredLooks(storage));
  const current = useRef(looks);
  const storageRef = useRef(storage);

  const setLook = useCallback((type: string, entry: StoredLook | null | undefined) => {
    const before = current.current;
    const next = entry ? storedLook(entry.look, entry.image) : undefined;
    if (JSON.stringify(next) === JSON.stringify(before[type])) return;
    const entries = Object.entries(before).filter(([key]) => key !== type || next);
    const looksAfter: StoredLooks = Object.fromEntries(
      Object.hasOwn(before, type) || !next
        ? entries.map(([key, value]) => [key, key === type && next ? next : value])
        : [...entries, [type, next]],
    );
    current.current = looksAfter;
    writeStoredLooks(storageRef.current, looksAfter);
    setLooks(looksAfter);
  }, []);

  return { looks, setLook };
}
