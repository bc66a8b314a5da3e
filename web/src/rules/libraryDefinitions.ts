// The library's toy definitions: the built-in ones first, then the downloadable ones that the
// content list publishes and the page can read.
import type { ContentListEntry } from '../types/bridge.ts';
import type { DefinitionFields, LibraryDefinition } from '../types/library.ts';
import { builtinDefinitions } from './builtinCatalog.ts';
import { readRemoteDefinition } from './remoteDefinition.ts';
import { isPlainObject } from './values.ts';

/** One definition per readable entry, in list order; an unreadable entry is left out silently. */
export function downloadableDefinitions(entries: unknown): readonly LibraryDefinition[] {
  if (!Array.isArray(entries)) return Object.freeze([]);
  const definitions: LibraryDefinition[] = [];
  for (const entry of entries as readonly unknown[]) {
    let fields: DefinitionFields;
    try {
      fields = readRemoteDefinition(entry);
    } catch {
      continue;
    }
    // The entry passed the catalogue-toy rule; the library's own keys may still be missing.
    const download = entry as ContentListEntry;
    definitions.push(
      Object.freeze({
        ...fields,
        type: download.id,
        image: typeof download.image === 'string' ? download.image : '',
        presetImages: isPlainObject(download.presetImages) ? download.presetImages : {},
        download,
      }),
    );
  }
  return Object.freeze(definitions);
}

/** Built-in definitions followed by the downloadable ones of the content list. */
export function libraryDefinitions(entries: unknown): readonly LibraryDefinition[] {
  return Object.freeze([...builtinDefinitions, ...downloadableDefinitions(entries)]);
}
