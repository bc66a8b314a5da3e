import { useState } from 'react';
import { ToggleControl } from '../../components/ToggleControl.tsx';
import type { TelemetryStatus } from '../../types/bridge.ts';
import { startCall } from './settingsCalls.ts';

export interface GeneralSectionProps {
  telemetry?: TelemetryStatus;
  launchAtLogin?: boolean;
}

const loginFailed = "Couldn't change Open at login.";

// The refusal's own text after the fixed sentence, when it has one.
function loginFailureText(failure: unknown): string {
  return typeof failure === 'string' && failure !== '' ? `${loginFailed} ${failure}` : loginFailed;
}

// Both switches show the published value and move only when the native side publishes a new one.
// A login entry that could not be changed says so under its switch until the next change works.
export function GeneralSection({ telemetry, launchAtLogin }: GeneralSectionProps) {
  const [loginError, setLoginError] = useState<string | null>(null);
  return (
    <>
      {typeof launchAtLogin === 'boolean' && (
        <div className="settings-group">
          <ToggleControl
            label="Open at login"
            checked={launchAtLogin}
            onChange={(enabled) =>
              startCall((client) =>
                client.setLaunchAtLogin(enabled).then(
                  () => setLoginError(null),
                  (failure: unknown) => setLoginError(loginFailureText(failure)),
                ),
              )
            }
          />
          <p className="sheet-note">
            Your toys come back when you sign in. The toy box stays closed until you open it.
          </p>
          {loginError && (
            <p className="sheet-note" role="alert">
              {loginError}
            </p>
          )}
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
