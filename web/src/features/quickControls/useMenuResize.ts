// Asks for the window's size once the menu is laid out and before it is painted: on every open,
// when the toy first shows up, and when rows come or go or the summary changes. A changed value
// alone keeps the size, and the window shows only through such a request.
import { useLayoutEffect, useRef, type RefObject } from 'react';

export function useMenuResize(
  menuRef: RefObject<HTMLElement | null>,
  hasMenu: boolean,
  menuToyId: string | undefined,
  layoutKey: string,
  openCount: number,
  menuResize: (width: number, height: number) => void,
): void {
  const lastCheck = useRef<readonly [string | undefined, string, number] | null>(null);
  useLayoutEffect(() => {
    const last = lastCheck.current;
    if (last && last[0] === menuToyId && last[1] === layoutKey && last[2] === openCount) return;
    lastCheck.current = [menuToyId, layoutKey, openCount];
    const element = menuRef.current;
    if (!hasMenu || !element) return;
    const { width, height } = element.getBoundingClientRect();
    menuResize(width, height);
  });
}
