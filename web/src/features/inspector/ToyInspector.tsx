import '../../styles/inspector.css';
import type { ReactNode } from 'react';
import type { ColorChanges, EngineCommand, OptionValue, Rotation, ToyInstance } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { useWellFormedToy } from '../looks/useWellFormedToy.ts';
import { downloadState } from './downloadState.ts';
import { FeelSection } from './FeelSection.tsx';
import { InspectorBottom } from './InspectorBottom.tsx';
import { InspectorPicture } from './InspectorPicture.tsx';
import { InstanceActions } from './InstanceActions.tsx';
import { LookSections } from './LookSections.tsx';
import { shownSettings } from './shownSettings.ts';
import { SizeSection } from './SizeSection.tsx';
import { SoundSection } from './SoundSection.tsx';
import type { ToySettings } from './toySettings.ts';

export type { ToySettings } from './toySettings.ts';

export interface ToyInspectorProps {
  /** The toy type shown. */
  definition: LibraryDefinition;
  /** The desk toy, in On Your Desktop only. */
  instance?: ToyInstance;
  /** The engine's preview toy of the shown type. */
  preview?: ToyInstance | null;
  /** An open design's name; without it the heading is the toy's name. */
  title?: string;
  /** Beside the heading when no desk toy is shown. */
  titleAction?: ReactNode;
  /** Among the controls when no desk toy is shown. */
  looks?: ReactNode;
  versionPicker?: ReactNode;
  /** The desk toy itself, else the size and sound for the next toy to add. */
  settings: ToySettings;
  /** The engine's picture of the toy, or the preview session's. */
  thumbnail?: string;
  /** The engine is not ready: every control that talks to it is off. */
  disabled: boolean;
  /** An add of this toy is running. */
  adding: boolean;
  /** Every toy on the desktop is hidden. */
  allHidden: boolean;
  onSettings: (settings: ToySettings) => void;
  onColors: (colors: ColorChanges) => void;
  onPreset: (command: EngineCommand) => void;
  onOrient: (rotation: Rotation) => void;
  onOption: (optionId: string, value: OptionValue | null) => void;
  /** Resolves true when the design was saved. */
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

/**
 * The right-hand panel: one toy of the library, an open design or a placed toy, with every control
 * that acts on it. It draws what it is given and reports through the handlers; the host mounts a
 * fresh one for each toy shown.
 */
export function ToyInspector(props: ToyInspectorProps) {
  const { definition, title, titleAction, looks, versionPicker, thumbnail, disabled, adding, allHidden } = props;
  const instance = useWellFormedToy(props.instance);
  const preview = useWellFormedToy(props.preview);
  const target = instance ?? preview;
  const download = downloadState(definition.download);
  const settings = shownSettings(props.settings);
  const feelOptions = target ? target.options.filter((option) => option.group === 'feel') : [];
  const showSizeAndSound = instance !== null || !download.notDownloaded;

  return (
    <aside className="inspector" aria-label="Toy controls">
      <div className="inspector-scroll">
        <InspectorPicture src={thumbnail || definition.image || undefined} alt={definition.name} />
        <div className="inspector-heading">
          <h2>{title ?? definition.name}</h2>
          {!instance && titleAction}
        </div>
        {!instance && <p className="toy-description">{definition.description}</p>}
        {instance && (
          <InstanceActions
            instance={instance}
            name={definition.name}
            scale={settings.scale}
            disabled={disabled}
            onReveal={props.onReveal}
            onHide={props.onHide}
            onDuplicate={props.onDuplicate}
            onSaveDesign={props.onSaveDesign}
            onRemove={props.onRemove}
          />
        )}
        {instance && allHidden && <p className="hint">All toys are hidden. Bring into view shows them again.</p>}
        {versionPicker}
        <div className="inspector-controls">
          {target && (
            <LookSections
              target={target}
              definition={definition}
              disabled={disabled}
              onPreset={props.onPreset}
              onColors={props.onColors}
              onOption={props.onOption}
            />
          )}
          <FeelSection
            options={feelOptions}
            actions={instance?.actions ?? []}
            disabled={disabled}
            onOption={props.onOption}
            onAction={props.onAction}
          />
          {!instance && looks}
          {showSizeAndSound && (
            <>
              <SizeSection
                settings={settings}
                rotation={instance?.rotation}
                disabled={disabled}
                onSettings={props.onSettings}
                onOrient={props.onOrient}
              />
              <SoundSection settings={settings} disabled={disabled} onSettings={props.onSettings} />
            </>
          )}
        </div>
      </div>
      {!instance && (
        <InspectorBottom
          download={download}
          disabled={disabled}
          adding={adding}
          onAdd={props.onAdd}
          onUpdate={props.onUpdate}
          onCancelDownload={props.onCancelDownload}
          onDeleteDownload={props.onDeleteDownload}
        />
      )}
    </aside>
  );
}
