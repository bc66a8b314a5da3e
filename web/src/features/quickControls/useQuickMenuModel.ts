// The open toy as the held snapshot describes it, and the menu built from it.
import { useMemo } from 'react';
import { libraryDefinitions } from '../../rules/libraryDefinitions.ts';
import { isPlainObject } from '../../rules/values.ts';
import { wellFormedToy, type WellFormedToy } from '../../rules/wellFormedToy.ts';
import type { ContentSnapshot, DesktopState, ThumbnailMap } from '../../types/bridge.ts';
import { menuLayoutKey, QuickMenuModel, quickMenuTitle, toyTypeOf, type QuickMenu, type QuickMenuItem } from './quickMenuModel.ts';

export interface OpenMenu {
  readonly toy: WellFormedToy | null;
  readonly menu: QuickMenu | null;
  readonly items: readonly QuickMenuItem[] | null;
  readonly image: string | undefined;
  readonly layoutKey: string;
}

function deskToy(state: DesktopState | undefined, toyId: string | undefined): unknown {
  if (toyId === undefined || !Array.isArray(state?.toys)) return undefined;
  return (state.toys as readonly unknown[]).find((toy) => isPlainObject(toy) && toy.id === toyId);
}

export function useQuickMenuModel(
  state: DesktopState | undefined,
  content: ContentSnapshot | undefined,
  thumbnails: ThumbnailMap,
  menuToyId: string | undefined,
): OpenMenu {
  const definitions = useMemo(() => libraryDefinitions(content?.toys), [content?.toys]);
  const rawToy = deskToy(state, menuToyId);
  const toy = useMemo(() => wellFormedToy(rawToy), [rawToy]);
  const menu = useMemo(() => (toy ? QuickMenuModel(toy, quickMenuTitle(toy, definitions)) : null), [toy, definitions]);
  const items = useMemo(() => menu?.groups.flat() ?? null, [menu]);
  const thumbnail = toy ? thumbnails[toy.id] : undefined;
  const definitionImage = toy ? definitions.find((definition) => definition.id === toyTypeOf(toy))?.image : undefined;
  return { toy, menu, items, image: thumbnail || definitionImage || undefined, layoutKey: menuLayoutKey(menu) };
}
