import { useEffect, useState } from 'react';

export const STARTING_SLOW_MS = 3000;

// True once the status has stayed "starting" for a while; any change of status resets it.
export function useStartingSlow(status: string): boolean {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    setSlow(false);
    if (status !== 'starting') return undefined;
    const timer = setTimeout(() => setSlow(true), STARTING_SLOW_MS);
    return () => clearTimeout(timer);
  }, [status]);
  return slow;
}
