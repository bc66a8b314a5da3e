import { useEffect, useRef } from 'react';
import type { InspectorRequest } from '../../types/bridge.ts';

// Calls `open` with the requested toy each time a request with a new serial arrives; the first
// snapshot that carries a request counts as new.
export function useInspectorRequest(
  request: InspectorRequest | undefined,
  open: (toyId: string) => void,
): void {
  const latest = useRef({ request, open });
  latest.current = { request, open };
  const serial = request?.serial;
  useEffect(() => {
    const { request: now, open: openToy } = latest.current;
    if (now && typeof now.toyId === 'string') openToy(now.toyId);
  }, [serial]);
}
