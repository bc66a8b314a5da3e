import { ToggleControl } from '../../components/ToggleControl.tsx';
import type { TelemetryStatus } from '../../types/bridge.ts';
import { startCall } from './settingsCalls.ts';

export interface GeneralSectionProps {
  telemetry?: TelemetryStatus;
  launchAtLogin?: boolean;
}

// Both switches show the published value and move only when the native side publishes a new one.
export function GeneralSection({ telemetry, launchAtLogin }: GeneralSectionProps) {
  return (
    <>
      {typeof launchAtLogin === 'boolean' && (
        <div className="settings-group">
          <ToggleControl
            label="Open at login"
            checked={launchAtLogin}
            onChange={(enabled) => startCall((client) => client.setLaunchAtLogin(enabled))}
          />
          <p className="sheet-note">
            Your toys come back when you sign in. The toy box stays closed until you open it.
          </p>
        </div>
      )}
      {telemetry && (
        <div className="settings-group">
          <ToggleControl
            label="Share anonymous usage"
            checked={telemetry.consent === 'granted'}
            onChange={(on) => startCall((client) => client.setTelemetry(on ? 'granted' : 'denied'))}
          />
          <p className="sheet-note">
            Which toys you play with and when something breaks, under a random ID. Never your name, email, files or
            computer name.
          </p>
        </div>
      )}
    </>
  );
}
