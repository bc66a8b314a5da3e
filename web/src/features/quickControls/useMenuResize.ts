// Asks for the window's size once the menu is laid out and before it is painted: on every open,
// when the toy first shows up, and when rows come or go or the summary changes. A changed value
// alone keeps the size, and the window shows only through such a request.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

type Check = readonly [string | undefined, string, number, number];

// The typeface loads only once the first menu shows text, after that menu was measured; a long
// name may then wrap differently, so the menu is measured again when faces finish loading.
function useFontLoads(): number {
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    const fonts = globalThis.document?.fonts;
    if (!fonts?.addEventListener) return undefined;
    const loaded = () => setLoads((count) => count + 1);
    fonts.addEventListener('loadingdone', loaded);
    return () => fonts.removeEventListener('loadingdone', loaded);
  }, []);
  return loads;
}

export function useMenuResize(
  menuRef: RefObject<HTMLElement | null>,
  hasMenu: boolean,
  menuToyId: string | undefined,
  layoutKey: string,
  openCount: number,
  menuResize: (width: number, height: number) => void,
): void {
  const fontLoads = useFontLoads();
  const lastCheck = useRef<Check | null>(null);
  useLayoutEffect(() => {
    const check: Check = [menuToyId, layoutKey, openCount, fontLoads];
    const last = lastCheck.current;
    if (last && check.every((part, index) => part === last[index])) return;
    lastCheck.current = check;
    const element = menuRef.current;
    if (!hasMenu || !element) return;
    const { width, height } = element.getBoundingClientRect();
    menuResize(width, height);
  });
}
