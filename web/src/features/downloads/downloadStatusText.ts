import { roundHalfUp } from '../../components/rangeFill.ts';
import type { LibraryDefinition } from '../../types/library.ts';

type DownloadFields = Pick<LibraryDefinition, 'download'>;

const isRunning = (phase: unknown) => phase === 'downloading' || phase === 'verifying';

/** The one-line download status of a toy: empty for toys that ship with the page and for idle ones. */
export function downloadStatusText(definition: DownloadFields): string {
  const entry = definition.download;
  if (!entry) return '';
  if (entry.installed && !isRunning(entry.phase)) return '';
  if (isRunning(entry.phase)) {
    const progress = typeof entry.progress === 'number' && Number.isFinite(entry.progress) ? entry.progress : 0;
    return `Downloading ${roundHalfUp(progress * 100)}%`;
  }
  if (entry.phase === 'error') return 'Download failed';
  if (entry.phase === 'update') return 'Needs update';
  return '';
}
