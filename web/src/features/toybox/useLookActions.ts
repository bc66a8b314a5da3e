import { useCallback, useMemo } from 'react';
import type {
  ColorChanges,
  DesignRecord,
  EngineCommand,
  EngineReply,
  OptionValue,
  ToyInstance,
} from '../../types/bridge.ts';
import type { PendingSettings } from './toyBoxWindow.ts';

export interface LookActionsInput {
  readonly instance: ToyInstance | undefined;
  readonly preview: ToyInstance | null | undefined;
  readonly command: (command: EngineCommand) => Promise<EngineReply>;
  /** Marks the open design as edited, so that its automatic save runs. */
  readonly edit: () => void;
  readonly setPendingSettings: (settings: PendingSettings) => void;
}

export interface LookActions {
  readonly changeSettings: (settings: PendingSettings) => void;
  readonly changeColors: (colors: ColorChanges) => void;
  readonly applyPreset: (preset: EngineCommand) => void;
  readonly changeOption: (optionId: string, value: OptionValue | null) => void;
  readonly applySavedLook: (design: DesignRecord) => void;
}

// Size, sound and look changes of the inspector: they act on the placed toy in On Your Desktop,
// else on the preview toy (the edit target); without a placed toy, size and sound are kept for
// the next add.
export function useLookActions({ instance, preview, command, edit, setPendingSettings }: LookActionsInput): LookActions {
  const target = instance ?? preview ?? undefined;
  const targetId = target?.id;

  const changeSettings = useCallback(
    (settings: PendingSettings) => {
      if (!instance) {
        edit();
        setPendingSettings(settings);
        return;
      }
      if (settings.scale !== instance.scale) {
        void command({ kind: 'size', id: instance.id, scale: settings.scale });
      }
      if (settings.volume !== instance.volume || settings.sound !== instance.sound) {
        void command({ kind: 'audio', id: instance.id, volume: settings.volume, sound: settings.sound });
      }
    },
    [instance, command, edit, setPendingSettings],
  );

  // Runs a change on the edit target, marking the open design first.
  const onTarget = useCallback(
    (build: (id: string) => EngineCommand) => {
      if (targetId === undefined) return;
      edit();
      void command(build(targetId));
    },
    [targetId, edit, command],
  );

  return useMemo(
    () => ({
      changeSettings,
      changeColors: (colors: ColorChanges) => onTarget((id) => ({ kind: 'colors', id, colors })),
      // The inspector builds the preset command for the edit target; it goes out unchanged.
      applyPreset: (preset: EngineCommand) => onTarget(() => preset),
      changeOption: (optionId: string, value: OptionValue | null) =>
        onTarget((id) => ({ kind: 'options', id, options: { [optionId]: value } })),
      applySavedLook: (design: DesignRecord) =>
        void command({ kind: 'preview', type: design.type, look: design.look }),
    }),
    [changeSettings, onTarget, command],
  );
}
