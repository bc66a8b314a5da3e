import { Volume2, VolumeX } from 'lucide-react';
import { RangeControl } from '../../components/RangeControl.tsx';
import type { MasterSound } from '../../types/bridge.ts';

export interface MasterVolumeProps {
  master: MasterSound;
  ready: boolean;
  onToggleMute: () => void;
  onVolume: (percent: number) => void;
}

// The header's mute button and master slider; the slider rests while muted.
export function MasterVolume({ master, ready, onToggleMute, onVolume }: MasterVolumeProps) {
  const label = master.enabled ? 'Mute all toys' : 'Unmute all toys';
  return (
    <div className="master-volume">
      <button
        type="button"
        className="icon-button"
        aria-label={label}
        title={label}
        aria-pressed={!master.enabled}
        disabled={!ready}
        onClick={onToggleMute}
      >
        {master.enabled ? <Volume2 size={16} /> : <VolumeX size={16} />}
      </button>
      <RangeControl
        label="Master volume"
        value={master.volume * 100}
        disabled={!ready || !master.enabled}
        onChange={onVolume}
      />
    </div>
  );
}
