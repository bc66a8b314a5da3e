// Which toy's menu is open, as the native side tells the window, with the count of opens and the
// highlighted row; every open and every close starts again at the first row.
import { useCallback, useEffect, useState } from 'react';
import type { TwirloClient } from '../../types/bridge.ts';

export interface MenuToy {
  readonly menuToyId: string | undefined;
  readonly openCount: number;
  readonly activeIndex: number;
}

const closed: MenuToy = { menuToyId: undefined, openCount: 0, activeIndex: 0 };

export function useMenuToy(client: TwirloClient | undefined) {
  const [menu, setMenu] = useState<MenuToy>(closed);

  useEffect(() => {
    if (!client) return undefined;
    return client.subscribeMenu((toyId) => {
      setMenu((current) => ({
        menuToyId: toyId,
        // A second open of the same toy still counts, so the window is sized and shown again.
        openCount: toyId === undefined ? current.openCount : current.openCount + 1,
        activeIndex: 0,
      }));
    });
  }, [client]);

  const highlight = useCallback((index: number) => {
    setMenu((current) => (current.activeIndex === index ? current : { ...current, activeIndex: index }));
  }, []);

  return { ...menu, highlight };
}
