import { useCallback, useMemo } from 'react';
import type { DesktopState, EngineCommand, EngineReply, Rotation, ToyInstance } from '../../types/bridge.ts';
import { isOk } from './nativeCall.ts';
import { noticeTexts } from './noticeTexts.ts';

export interface DeskActionsInput {
  readonly state: DesktopState;
  /** The desk toy shown in On Your Desktop; none in the other views. */
  readonly instance: ToyInstance | undefined;
  readonly command: (command: EngineCommand) => Promise<EngineReply>;
  readonly selectToy: (toyId: string | undefined) => void;
  readonly showNotice: (text: string) => void;
}

export interface DeskActions {
  readonly toggleMute: () => void;
  readonly setMasterVolume: (percent: number) => void;
  readonly quitAll: () => void;
  readonly setBump: (enabled: boolean) => void;
  readonly setGravity: (enabled: boolean) => void;
  readonly undoDesk: () => void;
  readonly toggleHideAll: () => void;
  readonly clearDesk: () => void;
  readonly orient: (rotation: Rotation) => void;
  readonly runAction: (actionId: string) => void;
  readonly reveal: () => void;
  readonly duplicate: () => void;
  readonly setHidden: (hidden: boolean) => void;
  readonly remove: () => void;
}

// The header's sound and quit controls, the desk toolbar, the settings sheet's switches, and the
// inspector's buttons for a placed toy (which do nothing without one).
export function useDeskActions({ state, instance, command, selectToy, showNotice }: DeskActionsInput): DeskActions {
  const master = state.master;
  const hidden = state.hidden;
  const instanceId = instance?.id;

  // Sends a command and shows the notice only when the engine took it.
  const send = useCallback(
    async (sent: EngineCommand, notice?: string): Promise<EngineReply> => {
      const reply = await command(sent);
      if (notice !== undefined && isOk(reply)) showNotice(notice);
      return reply;
    },
    [command, showNotice],
  );

  const toggleMute = useCallback(() => {
    void send({ kind: 'master', enabled: !master.enabled, volume: master.volume });
  }, [send, master]);

  const setMasterVolume = useCallback(
    (percent: number) => void send({ kind: 'master', enabled: master.enabled, volume: percent / 100 }),
    [send, master],
  );

  const toggleHideAll = useCallback(() => void send({ kind: 'hide_all', hidden: !hidden }), [send, hidden]);

  const forInstance = useCallback(
    (build: (id: string) => EngineCommand, notice?: string) => {
      if (instanceId === undefined) return undefined;
      return send(build(instanceId), notice);
    },
    [instanceId, send],
  );

  const duplicate = useCallback(async () => {
    const reply = await forInstance((id) => ({ kind: 'duplicate', id }), noticeTexts.duplicated);
    if (reply && isOk(reply) && typeof reply.toyId === 'string') selectToy(reply.toyId);
  }, [forInstance, selectToy]);

  return useMemo(
    () => ({
      toggleMute,
      setMasterVolume,
      quitAll: () => void send({ kind: 'quit' }),
      setBump: (enabled: boolean) => void send({ kind: 'bump', enabled }),
      setGravity: (enabled: boolean) => void send({ kind: 'gravity', enabled }),
      undoDesk: () => void send({ kind: 'undo' }, noticeTexts.undone),
      toggleHideAll,
      clearDesk: () => void send({ kind: 'clear' }, noticeTexts.cleared),
      orient: (rotation: Rotation) => void forInstance((id) => ({ kind: 'orient', id, rotation })),
      runAction: (action: string) => void forInstance((id) => ({ kind: 'action', id, action })),
      reveal: () => void forInstance((id) => ({ kind: 'reveal', id })),
      duplicate: () => void duplicate(),
      setHidden: (hiddenNow: boolean) => void forInstance((id) => ({ kind: 'visibility', id, hidden: hiddenNow })),
      remove: () => void forInstance((id) => ({ kind: 'remove', id }), noticeTexts.removed),
    }),
    [toggleMute, setMasterVolume, send, toggleHideAll, forInstance, duplicate],
  );
}
