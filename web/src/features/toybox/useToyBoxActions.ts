import type { ShellView } from '../../native/ShellConnection.ts';
import type { ToyInstance } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { useAddToy, type LooksByType } from './useAddToy.ts';
import { useAppActions } from './useAppActions.ts';
import { useDeskActions } from './useDeskActions.ts';
import { useDesignActions } from './useDesignActions.ts';
import { useLookActions } from './useLookActions.ts';
import type { Selection } from './selection.ts';
import type { ToyBoxWindow } from './useToyBoxWindow.ts';

export interface ToyBoxActionsInput {
  readonly connection: ShellView;
  readonly window: ToyBoxWindow;
  readonly selection: Selection;
  readonly definitionsByType: ReadonlyMap<string, LibraryDefinition>;
  /** The preview session's toy, stored looks and edit mark. */
  readonly preview: ToyInstance | null;
  readonly looks: LooksByType;
  readonly edit: () => void;
  readonly supportEmail: string;
  readonly showNotice: (text: string) => void;
}

// Every handler of the toy box, made from the render it belongs to.
export function useToyBoxActions(input: ToyBoxActionsInput) {
  const { connection, window: win, selection, definitionsByType, preview, looks, edit } = input;
  const { supportEmail, showNotice } = input;
  const { command, designAction } = connection;

  const { addToy, addingIds } = useAddToy({
    definition: selection.definition,
    pendingSettings: win.pendingSettings,
    preview,
    looks,
    command,
    downloadToy: connection.downloadToy,
    onAdded: win.setSelectedToyId,
    showNotice,
  });
  const desk = useDeskActions({
    state: connection.state,
    instance: selection.instance,
    command,
    selectToy: win.setSelectedToyId,
    showNotice,
  });
  const look = useLookActions({
    instance: selection.instance,
    preview,
    command,
    edit,
    setPendingSettings: win.setPendingSettings,
  });
  const designs = useDesignActions({
    instance: selection.instance,
    design: selection.design,
    designs: connection.designs,
    designAction,
    showNotice,
    selectDesignId: win.setSelectedDesignId,
    setPendingScale: win.setPendingScale,
    setConfirmingDesignDelete: win.setConfirmingDesignDelete,
  });
  const app = useAppActions({
    definition: selection.definition,
    definitionsByType,
    supportEmail,
    reconnect: connection.reconnect,
    refreshCatalog: connection.refreshCatalog,
    cancelDownload: connection.cancelDownload,
    chooseType: win.chooseType,
    setSettingsTab: win.setSettingsTab,
    showNotice,
  });

  return { addToy, addingIds, ...desk, ...look, ...designs, ...app };
}

export type ToyBoxActions = ReturnType<typeof useToyBoxActions>;
