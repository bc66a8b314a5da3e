import '../styles/menu.css';
import { useCallback, useRef } from 'react';
import { activateItem, type MenuCalls, type StepDirection } from '../features/quickControls/activateItem.ts';
import type { MenuKeyEffect } from '../features/quickControls/menuKeyEffect.ts';
import { QuickMenu } from '../features/quickControls/QuickMenu.tsx';
import type { QuickMenuItem } from '../features/quickControls/quickMenuModel.ts';
import { useMenuKeyboard } from '../features/quickControls/useMenuKeyboard.ts';
import { useMenuResize } from '../features/quickControls/useMenuResize.ts';
import { useMenuToy } from '../features/quickControls/useMenuToy.ts';
import { useQuickMenuModel } from '../features/quickControls/useQuickMenuModel.ts';
import { useShellConnection } from '../native/useShellConnection.ts';

const ignore = () => {};

// The quick-controls window: the keyboard and mouse menu of the toy that was right-clicked. It
// shows no error: a refused command only brings the menu back to the engine's values.
export function QuickControlsView() {
  const client = globalThis.window?.twirlo;
  const { state, content, thumbnails, command } = useShellConnection(client);
  const { menuToyId, openCount, activeIndex, highlight } = useMenuToy(client);
  const { toy, menu, items, image, layoutKey } = useQuickMenuModel(state, content, thumbnails, menuToyId);
  const menuRef = useRef<HTMLDivElement>(null);

  const calls: MenuCalls = {
    command,
    menuClose: client ? () => client.menuClose() : ignore,
    menuCustomize: client ? (toyId) => client.menuCustomize(toyId) : ignore,
  };
  const run = (item: QuickMenuItem, direction?: StepDirection) => activateItem(toy?.id, item, calls, direction);

  const applyKey = (effect: MenuKeyEffect) => {
    if (effect.highlight !== undefined) highlight(effect.highlight);
    if (effect.run && items) run(items[effect.run.index], effect.run.direction);
    if (effect.close) calls.menuClose();
  };
  useMenuKeyboard({ items, activeIndex, apply: applyKey });

  const menuResize = useCallback((width: number, height: number) => client?.menuResize(width, height), [client]);
  useMenuResize(menuRef, menu !== null, menuToyId, layoutKey, openCount, menuResize);

  return (
    <div data-view="quick-controls">
      {menu && (
        <QuickMenu
          menu={menu}
          image={image}
          activeIndex={Math.min(activeIndex, (items?.length ?? 1) - 1)}
          menuRef={menuRef}
          onHighlight={highlight}
          onRun={run}
        />
      )}
    </div>
  );
}
