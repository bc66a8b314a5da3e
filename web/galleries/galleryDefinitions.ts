import type { ContentListEntry } from '../src/types/bridge.ts';
import type { LibraryDefinition } from '../src/types/library.ts';

/** The recorded content list as the download list reads it: id, name and the entry itself. */
export const galleryDefinitions = (entries: readonly ContentListEntry[]): LibraryDefinition[] =>
  entries.map((entry) => ({
    id: entry.id,
    type: entry.id,
    behavior: 'spinner',
    name: entry.name,
    subtitle: '',
    description: '',
    source: 'downloadable',
    familyId: '',
    categoryId: '',
    aliases: [],
    intentIds: [],
    descriptorIds: [],
    image: entry.image,
    presetImages: entry.presetImages,
    download: entry,
  }));
