import { useCallback, useRef, useState } from 'react';
import { isLookCustomized } from '../../rules/looks/isLookCustomized.ts';
import { lookFromToy } from '../../rules/looks/lookFromToy.ts';
import type { ActionReply, EngineCommand, EngineReply, Look, ToyInstance } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { isOk } from './nativeCall.ts';
import { noticeTexts } from './noticeTexts.ts';
import type { PendingSettings } from './toyBoxWindow.ts';

/** The looks kept per toy type. */
export type LooksByType = Readonly<Record<string, { readonly look: Look }>>;

export interface AddToyInput {
  readonly definition: LibraryDefinition | undefined;
  readonly pendingSettings: PendingSettings;
  readonly preview: ToyInstance | null | undefined;
  readonly looks: LooksByType;
  readonly command: (command: EngineCommand) => Promise<EngineReply>;
  readonly downloadToy: (id: string) => Promise<ActionReply>;
  readonly onAdded: (toyId: string | undefined) => void;
  readonly showNotice: (text: string) => void;
}

export interface AddToy {
  readonly addToy: () => Promise<void>;
  /** The ids whose add is running, as rendered. */
  readonly addingIds: readonly string[];
}

// The inspector's add button: downloads a toy that is not installed first, then places it with
// the pending size and sound and the look it wears in the preview or in the stored looks. The
// guard set is written before the first wait, so a second click on the same toy does nothing.
export function useAddToy(input: AddToyInput): AddToy {
  const { definition, pendingSettings, preview, looks, command, downloadToy, onAdded, showNotice } = input;
  const running = useRef(new Set<string>());
  const [addingIds, setAddingIds] = useState<readonly string[]>([]);

  const addToy = useCallback(async () => {
    if (!definition || running.current.has(definition.id)) return;
    const id = definition.id;
    const { scale, volume, sound } = pendingSettings;
    running.current.add(id);
    setAddingIds([...running.current]);
    try {
      if (definition.download && definition.download.installed !== true) {
        const downloaded = await downloadToy(id);
        if (!isOk(downloaded)) return;
      }
      const look = preview && preview.type === id ? lookFromToy(preview) : looks[id]?.look;
      const add: EngineCommand =
        look && isLookCustomized(look)
          ? { kind: 'add', type: id, scale, volume, sound, look }
          : { kind: 'add', type: id, scale, volume, sound };
      const reply = await command(add);
      if (!isOk(reply)) return;
      onAdded(typeof reply.toyId === 'string' ? reply.toyId : undefined);
      showNotice(noticeTexts.added(definition.name));
    } finally {
      running.current.delete(id);
      setAddingIds([...running.current]);
    }
  }, [definition, pendingSettings, preview, looks, command, downloadToy, onAdded, showNotice]);

  return { addToy, addingIds };
}
