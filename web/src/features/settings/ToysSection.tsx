import { ToggleControl } from '../../components/ToggleControl.tsx';

export interface ToysSectionProps {
  bump: boolean;
  gravity: boolean;
  onBump: (enabled: boolean) => void;
  onGravity: (enabled: boolean) => void;
}

export function ToysSection({ bump, gravity, onBump, onGravity }: ToysSectionProps) {
  return (
    <>
      <div className="settings-group">
        <ToggleControl label="Gravity" checked={gravity} onChange={onGravity} />
        <p className="sheet-note">Balls and dice fall to the bottom of your screen. Off, they float where you throw them.</p>
      </div>
      <div className="settings-group">
        <ToggleControl label="Toys bump into each other" checked={bump} onChange={onBump} />
        <p className="sheet-note">Balls and dice knock each other around when they collide.</p>
      </div>
    </>
  );
}
