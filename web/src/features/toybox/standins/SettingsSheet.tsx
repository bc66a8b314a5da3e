// Stand-in until the settings sheet lands: same name and properties, a bare dialog.
import type { TelemetryStatus, UpdateState } from '../../../types/bridge.ts';

export interface SettingsSheetProps {
  tab: 'general' | 'about';
  telemetry?: TelemetryStatus;
  launchAtLogin?: boolean;
  update?: UpdateState;
  version?: string;
  supportEmail: string;
  onCopyDetails: () => void;
  bump: boolean;
  onBump: (enabled: boolean) => void;
  gravity: boolean;
  onGravity: (enabled: boolean) => void;
  onClose: () => void;
}

export function SettingsSheet({ onClose }: SettingsSheetProps) {
  return (
    <div className="sheet-backdrop">
      <div className="settings-sheet" role="dialog" aria-label="Settings">
        <button type="button" className="icon-button sheet-close" aria-label="Close settings" onClick={onClose}>
          ×
        </button>
      </div>
    </div>
  );
}
