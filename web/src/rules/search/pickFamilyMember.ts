import { isReadyToUse } from './availability.ts';
import type { FamilyResult } from './groupByFamily.ts';

// The model a family's card shows while "Every model" is off.
export function pickFamilyMember(result: FamilyResult, rememberedId: string | null | undefined, searching: boolean): string {
  if (searching) return result.bestMatchId;
  const matching = result.matchingVersions;
  const defaultModel = matching.find((definition) => definition.id === result.family.defaultModel);
  const chosen =
    matching.find((definition) => rememberedId != null && definition.id === rememberedId) ??
    (defaultModel && isReadyToUse(defaultModel) ? defaultModel : undefined) ??
    matching.find(isReadyToUse) ??
    defaultModel;
  return chosen?.id ?? result.bestMatchId;
}
