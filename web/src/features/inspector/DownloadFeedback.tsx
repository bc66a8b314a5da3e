import { progressText, type DownloadState } from './downloadState.ts';

export interface DownloadFeedbackProps {
  download: DownloadState;
  onCancelDownload: () => void;
}

export const downloadErrorText = "Couldn't download this toy. Check your connection and try again.";

/** Above the main button of a toy that is not downloaded: a newer app needed, the progress, or the failure. */
export function DownloadFeedback({ download, onCancelDownload }: DownloadFeedbackProps) {
  const { needsNewerApp, busy, failed } = download;
  if (!download.notDownloaded || !(needsNewerApp || busy || failed)) return null;
  return (
    <div className="download-feedback">
      {needsNewerApp && <span>This toy needs a newer version of Tumblora.</span>}
      {busy && (
        <>
          <div role="status" aria-live="polite">
            <label htmlFor="pack-progress">{progressText(download)}</label>
          </div>
          <progress id="pack-progress" max={1} value={download.progress} />
          {/* A download can be cancelled while the engine is not ready. */}
          <button type="button" className="button secondary full-width" onClick={() => onCancelDownload()}>
            Cancel Download
          </button>
        </>
      )}
      {failed && !busy && (
        <p className="download-error" role="alert">
          {downloadErrorText}
        </p>
      )}
    </div>
  );
}
