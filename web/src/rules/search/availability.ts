import type { LibraryDefinition } from '../../types/library.ts';
import type { Availability } from './searchWords.ts';

type Sourced = Pick<LibraryDefinition, 'source' | 'download'>;

export function matchesAvailability(definition: Sourced, availability: Availability | 'all'): boolean {
  if (availability === 'bundled') return definition.source === 'bundled';
  if (availability === 'downloaded') {
    return definition.source === 'downloadable' && definition.download?.installed === true;
  }
  return true;
}

// Ready to use: built in, or downloaded and installed.
export function isReadyToUse(definition: Sourced): boolean {
  return definition.source === 'bundled' || definition.download?.installed === true;
}
