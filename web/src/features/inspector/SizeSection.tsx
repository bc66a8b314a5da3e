import { RotateCcw } from 'lucide-react';
import { InspectorSection } from '../../components/InspectorSection.tsx';
import { RangeControl } from '../../components/RangeControl.tsx';
import { identityRotation, isUpright } from '../../rules/rotation.ts';
import type { Rotation } from '../../types/bridge.ts';
import type { ToySettings } from './toySettings.ts';

export interface SizeSectionProps {
  settings: ToySettings;
  /** The placed toy's rotation; null or absent without a placed toy or orientation control. */
  rotation: Rotation | null | undefined;
  disabled: boolean;
  onSettings: (settings: ToySettings) => void;
  onOrient: (rotation: Rotation) => void;
}

/** The toy's size in percent, 50 to 250; a turned placed toy can be straightened from here. */
export function SizeSection({ settings, rotation, disabled, onSettings, onOrient }: SizeSectionProps) {
  const turned = rotation != null && !isUpright(rotation);
  const straighten = turned ? (
    <button type="button" className="text-button" disabled={disabled} onClick={() => onOrient(identityRotation)}>
      <RotateCcw size={12} aria-hidden="true" />
      Straighten
    </button>
  ) : undefined;
  return (
    <InspectorSection title="Size" action={straighten}>
      <RangeControl
        label="Size"
        min={50}
        max={250}
        step={5}
        value={settings.scale * 100}
        disabled={disabled}
        onChange={(value) => onSettings({ ...settings, scale: value / 100 })}
        onReset={settings.scale !== 1 ? () => onSettings({ ...settings, scale: 1 }) : undefined}
      />
    </InspectorSection>
  );
}
