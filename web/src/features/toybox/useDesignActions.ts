import { useCallback, useMemo } from 'react';
import type { ActionReply, DesignRecord, ToyInstance } from '../../types/bridge.ts';
import { isOk, nativeCall } from './nativeCall.ts';
import { noticeTexts } from './noticeTexts.ts';

export interface DesignActionsInput {
  readonly instance: ToyInstance | undefined;
  /** The design open in Your Designs. */
  readonly design: DesignRecord | undefined;
  readonly designs: readonly DesignRecord[];
  readonly designAction: (action: () => Promise<ActionReply>) => Promise<ActionReply>;
  readonly showNotice: (text: string) => void;
  readonly selectDesignId: (id: string) => void;
  readonly setPendingScale: (scale: number) => void;
  readonly setConfirmingDesignDelete: (confirming: boolean) => void;
}

export interface DesignActions {
  /** Resolves true when the design was saved, which closes the name form. */
  readonly saveToyAsDesign: (toyId: string, name: string) => Promise<boolean>;
  /** The placed toy's "Save as Design"; false at once without a placed toy. */
  readonly saveInstanceAsDesign: (name: string) => Promise<boolean>;
  readonly deleteSavedLook: (design: DesignRecord) => void;
  /** The Design section's second click. */
  readonly deleteShownDesign: () => Promise<void>;
  readonly selectDesign: (id: string) => void;
}

export function useDesignActions(input: DesignActionsInput): DesignActions {
  const { instance, design, designs, designAction, showNotice, selectDesignId, setPendingScale } = input;
  const { setConfirmingDesignDelete } = input;

  const saveToyAsDesign = useCallback(
    async (toyId: string, name: string) => {
      let answer: ActionReply;
      try {
        answer = await nativeCall((client) => client.saveDesign(toyId, name));
      } catch {
        answer = { ok: false, error: noticeTexts.saveFailed };
      }
      if (isOk(answer)) {
        showNotice(noticeTexts.saved(name.trim()));
        return true;
      }
      // The connection shows the refusal as its error.
      await designAction(() => Promise.resolve(answer));
      return false;
    },
    [designAction, showNotice],
  );

  const instanceId = instance?.id;
  const saveInstanceAsDesign = useCallback(
    (name: string) => (instanceId === undefined ? Promise.resolve(false) : saveToyAsDesign(instanceId, name)),
    [instanceId, saveToyAsDesign],
  );

  const deleteSavedLook = useCallback(
    (saved: DesignRecord) => {
      void designAction(() => nativeCall((client) => client.deleteDesign(saved.id)));
    },
    [designAction],
  );

  const designId = design?.id;
  const deleteShownDesign = useCallback(async () => {
    if (designId === undefined) return;
    const answer = await designAction(() => nativeCall((client) => client.deleteDesign(designId)));
    setConfirmingDesignDelete(false);
    if (isOk(answer)) showNotice(noticeTexts.designDeleted);
  }, [designId, designAction, setConfirmingDesignDelete, showNotice]);

  const selectDesign = useCallback(
    (id: string) => {
      selectDesignId(id);
      // The design list is read at the click; the picked design's size becomes the pending size.
      const picked = designs.find((entry) => entry.id === id);
      if (picked && typeof picked.scale === 'number') setPendingScale(picked.scale);
    },
    [selectDesignId, setPendingScale, designs],
  );

  return useMemo(
    () => ({ saveToyAsDesign, saveInstanceAsDesign, deleteSavedLook, deleteShownDesign, selectDesign }),
    [saveToyAsDesign, saveInstanceAsDesign, deleteSavedLook, deleteShownDesign, selectDesign],
  );
}
