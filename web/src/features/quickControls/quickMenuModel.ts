// The quick menu of one desk toy: its title, the one-line summary of what was changed on it, and
// its three groups of rows, each row with the key that picks it and the command it sends.
import { optionSummaries } from '../../rules/looks/optionSummaries.ts';
import { identityRotation, isUpright } from '../../rules/rotation.ts';
import type { WellFormedToy } from '../../rules/wellFormedToy.ts';
import type { EngineCommand } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { sizeStepDown, sizeStepUp } from './quickSizeSteps.ts';

export type QuickMenuItemKind = 'stepper' | 'toggle' | 'command' | 'customize';

export interface QuickMenuItem {
  readonly id: string;
  readonly key: string;
  readonly label: string;
  readonly value?: string;
  readonly kind: QuickMenuItemKind;
  readonly keepOpen?: boolean;
  readonly command?: EngineCommand;
  readonly step?: { readonly down?: EngineCommand; readonly up?: EngineCommand };
}

export interface QuickMenu {
  readonly title: string;
  readonly summary: string;
  readonly groups: readonly (readonly QuickMenuItem[])[];
}

// Rows for actions: the keys 1 to 9, so the toy's first nine actions.
const actionKeys = 9;

const onOff = (on: boolean) => (on ? 'on' : 'off');

/** The toy's type as text; the engine's state is published unchecked. */
export const toyTypeOf = (toy: WellFormedToy): string => (typeof toy.type === 'string' ? toy.type : '');

/** The name of the toy's definition, or its type when the library has none. */
export function quickMenuTitle(toy: WellFormedToy, definitions: readonly LibraryDefinition[]): string {
  const type = toyTypeOf(toy);
  return definitions.find((definition) => definition.id === type)?.name ?? type;
}

function sizeItem(toy: WellFormedToy): QuickMenuItem {
  const { id, scale } = toy;
  const down = sizeStepDown(scale);
  const up = sizeStepUp(scale);
  return {
    id: 'size',
    key: 's',
    label: 'size',
    value: `${Math.round(scale * 100)}%`,
    kind: 'stepper',
    keepOpen: true,
    step: {
      ...(down === undefined ? {} : { down: { kind: 'size', id, scale: down } }),
      ...(up === undefined ? {} : { up: { kind: 'size', id, scale: up } }),
    },
  };
}

function actionItems(toy: WellFormedToy): QuickMenuItem[] {
  return toy.actions.slice(0, actionKeys).map((action, index) => {
    const toggle = typeof action.checked === 'boolean';
    return {
      id: `action:${action.id}`,
      key: String(index + 1),
      label: action.label.toLowerCase(),
      ...(toggle ? { value: onOff(action.checked === true) } : {}),
      kind: toggle ? 'toggle' : 'command',
      keepOpen: toggle,
      command: { kind: 'action', id: toy.id, action: action.id },
    };
  });
}

function deskItems(toy: WellFormedToy): QuickMenuItem[] {
  const { id } = toy;
  const hidden = toy.hidden === true;
  return [
    { id: 'duplicate', key: 'd', label: 'duplicate', kind: 'command', keepOpen: false, command: { kind: 'duplicate', id } },
    ...(isUpright(toy.rotation)
      ? []
      : [
          {
            id: 'straighten',
            key: 'r',
            label: 'straighten',
            kind: 'command',
            keepOpen: false,
            command: { kind: 'orient', id, rotation: identityRotation },
          } satisfies QuickMenuItem,
        ]),
    {
      id: 'hide',
      key: 'h',
      label: hidden ? 'show' : 'hide',
      kind: 'command',
      keepOpen: false,
      command: { kind: 'visibility', id, hidden: !hidden },
    },
    { id: 'remove', key: 'x', label: 'remove', kind: 'command', keepOpen: false, command: { kind: 'remove', id } },
  ];
}

/** The menu of a well-formed toy under the given title. */
export function QuickMenuModel(toy: WellFormedToy, title: string): QuickMenu {
  const sound = toy.sound === true;
  const summary = [...optionSummaries(toy), ...(isUpright(toy.rotation) ? [] : ['turned'])].join(' · ');
  return {
    title,
    summary,
    groups: [
      [
        sizeItem(toy),
        {
          id: 'sound',
          key: 'a',
          label: 'sound',
          value: onOff(sound),
          kind: 'toggle',
          keepOpen: true,
          command: { kind: 'audio', id: toy.id, volume: toy.volume, sound: !sound },
        },
        ...actionItems(toy),
      ],
      deskItems(toy),
      [{ id: 'customize', key: 'c', label: 'customize', kind: 'customize' }],
    ],
  };
}

/** What the window's size depends on: which rows there are, and the summary line. */
export const menuLayoutKey = (menu: QuickMenu | null): string =>
  menu
    ? `${menu.groups
        .flat()
        .map((item) => item.id)
        .join(',')}:${menu.summary}`
    : '';
