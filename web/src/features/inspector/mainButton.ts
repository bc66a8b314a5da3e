import type { DownloadState } from './downloadState.ts';

/** The inspector's main button without an instance: what it reads, shows and does. */
export interface MainButton {
  readonly text: string;
  readonly icon: 'download' | 'plus';
  readonly disabled: boolean;
  /** "update" asks for a newer application; "add" places the toy, downloading it first. */
  readonly action: 'update' | 'add';
}

export interface MainButtonInput {
  readonly download: DownloadState;
  /** The engine is not ready. */
  readonly disabled: boolean;
  /** An add of this toy is running. */
  readonly adding: boolean;
}

export function mainButton({ download, disabled, adding }: MainButtonInput): MainButton {
  // Updating the application does not need the engine.
  if (download.needsNewerApp) return { text: 'Update Tumblora', icon: 'download', disabled: false, action: 'update' };
  let text = 'Add to Desktop';
  if (download.busy) text = 'Downloading…';
  else if (adding) text = 'Adding…';
  else if (download.notDownloaded) text = 'Download & Add';
  return {
    text,
    icon: download.notDownloaded ? 'download' : 'plus',
    disabled: disabled || adding || download.busy,
    action: 'add',
  };
}
