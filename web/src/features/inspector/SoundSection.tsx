import { InspectorSection } from '../../components/InspectorSection.tsx';
import { RangeControl } from '../../components/RangeControl.tsx';
import { ToggleControl } from '../../components/ToggleControl.tsx';
import type { ToySettings } from './toySettings.ts';

export interface SoundSectionProps {
  settings: ToySettings;
  disabled: boolean;
  onSettings: (settings: ToySettings) => void;
}

/** The toy's own sound switch and volume; the volume keeps its value while the sound is off. */
export function SoundSection({ settings, disabled, onSettings }: SoundSectionProps) {
  const soundSwitch = (
    <ToggleControl
      label="Toy sound"
      hideLabel
      checked={settings.sound}
      disabled={disabled}
      onChange={(sound) => onSettings({ ...settings, sound })}
    />
  );
  return (
    <InspectorSection title="Sound" action={soundSwitch}>
      <RangeControl
        label="Volume"
        value={settings.volume * 100}
        disabled={disabled || !settings.sound}
        onChange={(value) => onSettings({ ...settings, volume: value / 100 })}
      />
    </InspectorSection>
  );
}
