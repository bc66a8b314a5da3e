import { roundHalfUp } from '../../components/rangeFill.ts';
import type { UpdateState } from '../../types/bridge.ts';

/** The downloaded share as a whole percentage, halves upwards; 0 when there is none. */
export function updatePercent(progress: number | undefined): number {
  return typeof progress === 'number' && Number.isFinite(progress) ? roundHalfUp(progress * 100) : 0;
}

const errorOf = (update: UpdateState): string =>
  typeof update.error === 'string' ? update.error : '';

/** The line the About section shows for the update's phase. */
export function updateStatusLine(update: UpdateState, version: string | undefined): string {
  const appVersion = version ?? '';
  switch (update.phase) {
    case 'idle':
      return `Tumblora ${appVersion}`;
    case 'checking':
      return 'Checking for updates…';
    case 'current':
      return `Tumblora ${appVersion} is up to date.`;
    case 'available': {
      const ready = `Tumblora ${update.version ?? ''} is ready.`;
      const error = errorOf(update);
      return error === '' ? ready : `${ready} ${error}`;
    }
    case 'downloading':
      return `Downloading Tumblora ${update.version ?? ''}… ${updatePercent(update.progress)}%`;
    case 'error':
      return errorOf(update);
    default:
      return '';
  }
}

/** The paragraph of the update-ready notice. */
export function updateNoticeText(update: UpdateState): string {
  const error = errorOf(update);
  if (error !== '') return error;
  if (update.phase === 'downloading') return `Downloading… ${updatePercent(update.progress)}%`;
  return 'Restart to update. Your toys come back where they were.';
}

/** The update is being installed: its buttons wait. */
export const isDownloading = (update: UpdateState): boolean => update.phase === 'downloading';

/** Phases in which an update is held and the button installs it instead of checking. */
export const holdsUpdate = (update: UpdateState): boolean =>
  update.phase === 'available' || update.phase === 'downloading';
