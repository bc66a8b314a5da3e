// Downloadable toys: the page's twin of the native rule for a catalogue toy, and the lenient reading
// of a content list entry into definition fields. Also the id lists of both kinds of definition.
import type { ContentListEntry } from '../types/bridge.ts';
import type { DefinitionFields, PageTaxonomy, TaxonomyTerm } from '../types/library.ts';
import { isContentFile } from './contentFiles.ts';
import { pageTaxonomy } from './taxonomy/pageTaxonomy.ts';
import { requireTextList } from './taxonomy/readers.ts';
import { isPlainObject, isSlug, isText } from './values.ts';

/** The bounds of a catalogue toy; text lengths in UTF-16 code units. */
export const remoteLimits = Object.freeze({
  nameLength: 60,
  subtitleLength: 80,
  descriptionLength: 400,
  modelBytes: 33_554_432,
  imageBytes: 1_048_576,
  presets: 16,
  aliases: 16,
  aliasLength: 80,
  ids: 16,
  idLength: 64,
});

/** What the catalogue-toy rule vouches for in a content list entry. */
export type RemoteDefinition = Pick<
  ContentListEntry,
  'id' | 'behavior' | 'family' | 'name' | 'subtitle' | 'description' | 'version' | 'files'
> & { readonly discovery?: unknown };

function hasValidFiles(files: unknown): boolean {
  if (typeof files !== 'object' || files === null) return false;
  const { model, preview, presets } = files as Record<string, unknown>;
  if (!isContentFile(model, 'glb', remoteLimits.modelBytes)) return false;
  if (!isContentFile(preview, 'png', remoteLimits.imageBytes)) return false;
  if (typeof presets !== 'object' || presets === null) return false;
  const entries = Object.entries(presets);
  return (
    entries.length <= remoteLimits.presets &&
    entries.every(([id, file]) => isSlug(id) && isContentFile(file, 'png', remoteLimits.imageBytes))
  );
}

export function isRemoteDefinition(value: unknown): value is RemoteDefinition {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    isSlug(entry.id) &&
    isSlug(entry.behavior) &&
    isSlug(entry.family) &&
    isText(entry.name, remoteLimits.nameLength) &&
    isText(entry.subtitle, remoteLimits.subtitleLength) &&
    isText(entry.description, remoteLimits.descriptionLength) &&
    Number.isInteger(entry.version) &&
    (entry.version as number) >= 1 &&
    hasValidFiles(entry.files)
  );
}

/** The elements of a list that name a term, in order, duplicates kept, at most 16; else empty. */
export function knownIds(value: unknown, terms: readonly TaxonomyTerm[]): readonly string[] {
  if (!Array.isArray(value)) return Object.freeze([]);
  const known = value.filter((id) => terms.some((term) => term.id === id)) as string[];
  return Object.freeze(known.slice(0, remoteLimits.ids));
}

/** At most 16 distinct texts, each the id of a term, else "Unknown {label}: {id}". */
export function requireKnownIds(
  value: unknown,
  terms: readonly TaxonomyTerm[],
  label: string,
): readonly string[] {
  const ids = requireTextList(value, remoteLimits.ids, remoteLimits.idLength, label);
  for (const id of ids) {
    if (!isSlug(id) || !terms.some((term) => term.id === id)) throw new Error(`Unknown ${label}: ${id}`);
  }
  return ids;
}

function lenientAliases(value: unknown): readonly string[] {
  if (!Array.isArray(value)) return Object.freeze([]);
  const texts = value.filter(
    (alias): alias is string => typeof alias === 'string' && alias.length <= remoteLimits.aliasLength,
  );
  return Object.freeze(texts.slice(0, remoteLimits.aliases));
}

/** The definition fields of a downloadable toy, or "Invalid remote definition" / an unknown family. */
export function readRemoteDefinition(
  entry: unknown,
  taxonomy: PageTaxonomy = pageTaxonomy,
): DefinitionFields {
  if (!isRemoteDefinition(entry)) throw new Error('Invalid remote definition');
  const family = taxonomy.families.find((candidate) => candidate.id === entry.family);
  if (!family) throw new Error(`Unknown definition family: ${entry.family}`);
  const discovery: unknown = entry.discovery;
  const record = isPlainObject(discovery) ? discovery : {};
  return Object.freeze({
    id: entry.id,
    behavior: entry.behavior,
    name: entry.name,
    subtitle: entry.subtitle,
    description: entry.description,
    source: 'downloadable',
    familyId: family.id,
    categoryId: family.categoryId,
    aliases: lenientAliases(record.aliases),
    intentIds: knownIds(record.intentIds, taxonomy.intents),
    descriptorIds: knownIds(record.descriptorIds, taxonomy.descriptors),
  });
}
