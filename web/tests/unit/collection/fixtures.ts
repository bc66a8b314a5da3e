// Library definitions and family results as the toy box hands them to the collection components.
import type { FamilyResult } from '../../../src/rules/search/groupByFamily.ts';
import type { ContentListEntry, DownloadPhase } from '../../../src/types/bridge.ts';
import type { LibraryDefinition } from '../../../src/types/library.ts';

export function model(id: string, name: string, phase?: DownloadPhase, image = ''): LibraryDefinition {
  const download = phase
    ? ({ id, name, phase, progress: phase === 'downloading' ? 0.4 : 0, installed: phase === 'installed' } as ContentListEntry)
    : undefined;
  return {
    id,
    type: id,
    behavior: 'spinner',
    name,
    subtitle: `${name} subtitle`,
    description: '',
    source: phase ? 'downloadable' : 'bundled',
    familyId: 'spinners',
    categoryId: 'fidget',
    aliases: [],
    intentIds: [],
    descriptorIds: [],
    image,
    presetImages: {},
    ...(download ? { download } : {}),
  };
}

export function family(name: string, versions: LibraryDefinition[]): FamilyResult {
  return {
    family: { id: 'spinners', name, categoryId: 'fidget', subtitle: '', defaultModel: versions[0].id } as FamilyResult['family'],
    versions,
    matchingVersions: versions,
    bestMatchId: versions[0].id,
    score: 1,
  };
}
