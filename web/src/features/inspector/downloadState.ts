import { roundHalfUp } from '../../components/rangeFill.ts';
import type { ContentListEntry } from '../../types/bridge.ts';

/** What the inspector reads of a downloadable toy's entry; toys that ship with the engine have none. */
export interface DownloadState {
  /** A download of the toy runs ("downloading" or "verifying"). */
  readonly busy: boolean;
  readonly verifying: boolean;
  /** The toy is downloadable and not installed. */
  readonly notDownloaded: boolean;
  readonly installed: boolean;
  /** Listed by the catalogue, but this version of the application cannot run it. */
  readonly needsNewerApp: boolean;
  /** The last download failed. */
  readonly failed: boolean;
  /** The downloaded fraction, 0 to 1. */
  readonly progress: number;
}

const fraction = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? Math.min(Math.max(value, 0), 1) : 0;

// The native side publishes the entry unchanged; a field of the wrong kind reads as its default.
export function downloadState(download: ContentListEntry | undefined): DownloadState {
  if (!download) {
    return { busy: false, verifying: false, notDownloaded: false, installed: false, needsNewerApp: false, failed: false, progress: 0 };
  }
  const installed = download.installed === true;
  const verifying = download.phase === 'verifying';
  return {
    busy: download.phase === 'downloading' || verifying,
    verifying,
    notDownloaded: !installed,
    installed,
    needsNewerApp: download.phase === 'update' && !installed,
    failed: typeof download.error === 'string' && download.error !== '',
    progress: fraction(download.progress),
  };
}

/** The line above the progress bar while a download runs. */
export const progressText = (state: DownloadState): string =>
  state.verifying ? 'Almost ready…' : `Downloading ${roundHalfUp(state.progress * 100)}%`;
