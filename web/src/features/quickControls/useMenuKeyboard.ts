// The quick menu's keys, heard on the whole page so no element needs the focus.
import { useEffect, useRef } from 'react';
import { menuKeyEffect, type MenuKeyEffect } from './menuKeyEffect.ts';
import type { QuickMenuItem } from './quickMenuModel.ts';

export interface MenuKeyboard {
  readonly items: readonly QuickMenuItem[] | null;
  readonly activeIndex: number;
  readonly apply: (effect: MenuKeyEffect) => void;
}

export function useMenuKeyboard(keyboard: MenuKeyboard): void {
  // The listener stays for the page's life and reads the menu as it was last rendered.
  const latest = useRef(keyboard);
  latest.current = keyboard;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { items, activeIndex, apply } = latest.current;
      if (!items) return;
      const effect = menuKeyEffect(event.key, items, activeIndex);
      if (effect.prevent) event.preventDefault();
      apply(effect);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
