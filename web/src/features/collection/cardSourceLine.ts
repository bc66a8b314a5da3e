import type { FamilyResult } from '../../rules/search/groupByFamily.ts';
import type { LibraryDefinition } from '../../types/library.ts';

const statusPhases = new Set(['downloading', 'verifying', 'error']);

/**
 * The download line of a library card: the first model of the family that downloads or failed
 * ("{model} · Downloading", "{model} · Download failed"), else "Needs a newer Tumblora" when the
 * shown toy needs a newer application, else none.
 */
export function cardSourceLine(toy: LibraryDefinition, result: FamilyResult): string | null {
  const busy = result.versions.find((version) => statusPhases.has(version.download?.phase ?? ''));
  if (busy) {
    const state = busy.download?.phase === 'error' ? 'Download failed' : 'Downloading';
    return `${busy.name} · ${state}`;
  }
  if (toy.download?.phase === 'update') return 'Needs a newer Tumblora';
  return null;
}
