import type { UpdateState } from '../../types/bridge.ts';
import { startCall } from './settingsCalls.ts';
import { isDownloading, updateNoticeText } from './updateTexts.ts';

export interface UpdateReadyAsideProps {
  update: UpdateState;
  /** "Later": the notice is put off for this update's version. */
  onLater: () => void;
}

/** The bottom-left notice of an update that is ready to install. */
export function UpdateReadyAside({ update, onLater }: UpdateReadyAsideProps) {
  const downloading = isDownloading(update);
  return (
    <aside className="telemetry-ask" aria-label="Update ready">
      <strong>Tumblora {update.version ?? ''} is ready</strong>
      <p>{updateNoticeText(update)}</p>
      <div className="sheet-actions">
        <button type="button" className="button quiet" disabled={downloading} onClick={onLater}>
          Later
        </button>
        <button
          type="button"
          className="button primary"
          disabled={downloading}
          onClick={() => startCall((client) => client.installUpdate())}
        >
          Restart to update
        </button>
      </div>
    </aside>
  );
}
