import type { ContentStatus } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';

export interface CatalogStatusLine {
  readonly text: string;
  /** A refresh of the catalogue may help. */
  readonly retry: boolean;
}

// Why a downloadable toy that is not installed cannot be fetched now, or null when it can (or
// needs no download). Each catalogue state says what it means.
export function catalogStatusLine(
  definition: LibraryDefinition | undefined,
  status: ContentStatus | undefined,
): CatalogStatusLine | null {
  if (!definition?.download || definition.download.installed === true) return null;
  const name = definition.name;
  switch (status) {
    case 'offline':
      return { text: `${name} needs a quick download, and Tumblora can't reach the internet right now.`, retry: true };
    case 'error':
      return { text: `${name} needs a quick download, and the toy catalog couldn't be loaded.`, retry: true };
    case 'unconfigured':
      return { text: `${name} needs a download, and downloads aren't set up in this copy of Tumblora.`, retry: false };
    default:
      return null;
  }
}
