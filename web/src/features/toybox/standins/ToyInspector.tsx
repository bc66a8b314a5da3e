// Stand-in until the inspector lands: same name and properties, a bare panel.
import type { ReactNode } from 'react';
import type { ColorChanges, EngineCommand, OptionValue, Rotation, ToyInstance } from '../../../types/bridge.ts';
import type { LibraryDefinition } from '../../../types/library.ts';

export interface ToyInspectorProps {
  definition: LibraryDefinition;
  instance?: ToyInstance;
  preview?: ToyInstance | null;
  title?: string;
  titleAction?: ReactNode;
  looks?: ReactNode;
  versionPicker?: ReactNode;
  settings: { scale: number; volume: number; sound: boolean };
  thumbnail?: string;
  disabled: boolean;
  adding: boolean;
  allHidden: boolean;
  onSettings: (settings: { scale: number; volume: number; sound: boolean }) => void;
  onColors: (colors: ColorChanges) => void;
  onPreset: (command: EngineCommand) => void;
  onOrient: (rotation: Rotation) => void;
  onOption: (optionId: string, value: OptionValue | null) => void;
  onSaveDesign: (name: string) => Promise<boolean>;
  onAdd: () => void;
  onUpdate: () => void;
  onCancelDownload: () => void;
  onDeleteDownload: () => void;
  onAction: (actionId: string) => void;
  onReveal: () => void;
  onDuplicate: () => void;
  onHide: (hidden: boolean) => void;
  onRemove: () => void;
}

export function ToyInspector(props: ToyInspectorProps) {
  return (
    <aside className="inspector" aria-label="Toy controls">
      <div className="inspector-scroll">
        <div className="inspector-heading">
          <h2>{props.title ?? props.definition.name}</h2>
          {!props.instance && props.titleAction}
        </div>
        {props.versionPicker}
        {!props.instance && props.looks}
      </div>
      {!props.instance && (
        <div className="inspector-bottom">
          <button
            type="button"
            className="button primary full-width"
            disabled={props.disabled || props.adding}
            onClick={props.onAdd}
          >
            {props.adding ? 'Adding…' : 'Add to Desktop'}
          </button>
        </div>
      )}
    </aside>
  );
}
