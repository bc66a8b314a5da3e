import type { UpdateState } from '../../types/bridge.ts';
import { startCall } from './settingsCalls.ts';
import { holdsUpdate, isDownloading, updateStatusLine } from './updateTexts.ts';

export interface UpdateStatusProps {
  /** An update state whose `supported` is true. */
  update: UpdateState;
  /** The application's version. */
  version?: string;
}

/** The About section's update line and its one button: check for updates, or restart to install. */
export function UpdateStatus({ update, version }: UpdateStatusProps) {
  return (
    <div className="settings-group">
      <h4>Updates</h4>
      <p className="sheet-note" role="status">
        {updateStatusLine(update, version)}
      </p>
      <div className="sheet-actions">
        {holdsUpdate(update) ? (
          <button
            type="button"
            className="button primary"
            disabled={isDownloading(update)}
            onClick={() => startCall((client) => client.installUpdate())}
          >
            Restart to update
          </button>
        ) : (
          <button
            type="button"
            className="button secondary"
            disabled={update.phase === 'checking'}
            onClick={() => startCall((client) => client.checkForUpdates())}
          >
            Check for updates
          </button>
        )}
      </div>
    </div>
  );
}
