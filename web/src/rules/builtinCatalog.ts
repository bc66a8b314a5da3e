// The toys that ship with the engine, read strictly from the page's copy of the built-in catalogue.
// A broken copy stops the page's script: the checks guard the build, not the user.
import builtinCatalog from '../data/builtin-catalog.json';
import type {
  DefinitionDiscovery,
  DefinitionFields,
  LibraryDefinition,
  PageTaxonomy,
} from '../types/library.ts';
import { builtinPresetImages, builtinPreviewImages } from './builtinImages.ts';
import { requireKnownIds } from './remoteDefinition.ts';
import { isBallSettings } from './taxonomy/ballSettings.ts';
import { pageTaxonomy } from './taxonomy/pageTaxonomy.ts';
import {
  requireList,
  requireObject,
  requireSlug,
  requireText,
  requireTextList,
  requireUniqueIds,
} from './taxonomy/readers.ts';
import { isPlainObject } from './values.ts';

/** The behaviours the page knows, the same set the native side supports. */
export const compiledBehaviors: readonly string[] = Object.freeze([
  'spinner',
  'clicker',
  'knob',
  'toggle',
  'slider',
  'popit',
  'ball',
  'dial',
  'dice',
]);

const modelPathPattern = /^res:\/\/assets\/toys\/[A-Za-z0-9_/-]+\.glb$/;

/** The family, its category and the search terms of a built-in toy. */
export function builtinDiscovery(
  familyId: unknown,
  discovery: unknown,
  taxonomy: PageTaxonomy,
): DefinitionDiscovery {
  const record = requireObject(discovery, 'discovery metadata');
  const id = requireSlug(familyId, 'definition family ID');
  const family = taxonomy.families.find((candidate) => candidate.id === id);
  if (!family) throw new Error(`Unknown definition family: ${id}`);
  return Object.freeze({
    familyId: family.id,
    categoryId: family.categoryId,
    aliases: requireTextList(record.aliases, 16, 80, 'definition aliases'),
    intentIds: requireKnownIds(record.intentIds, taxonomy.intents, 'intent ID'),
    descriptorIds: requireKnownIds(record.descriptorIds, taxonomy.descriptors, 'descriptor ID'),
  });
}

function hasValidSettings(behavior: string, settings: unknown): boolean {
  if (behavior === 'ball') return isBallSettings(settings);
  if (behavior === 'slider') {
    return (
      isPlainObject(settings) &&
      Object.keys(settings).length === 1 &&
      (settings.returnPolicy === 'magnetic' || settings.returnPolicy === 'center')
    );
  }
  return false;
}

function readBuiltinToy(entry: unknown, taxonomy: PageTaxonomy): DefinitionFields {
  const toy = requireObject(entry, 'bundled definition');
  const id = requireSlug(toy.id, 'definition ID');
  const behavior = toy.behavior;
  if (typeof behavior !== 'string' || !compiledBehaviors.includes(behavior)) {
    throw new Error(`Unknown compiled behavior: ${String(behavior)}`);
  }
  const model = requireText(toy.model, 240, 'bundled model');
  if (!modelPathPattern.test(model)) throw new Error('Invalid bundled model path');
  if (Object.hasOwn(toy, 'settings') && !hasValidSettings(behavior, toy.settings)) {
    throw new Error('Invalid bundled family settings');
  }
  const name = requireText(toy.name, 60, 'definition name');
  const subtitle = taxonomy.families.find((family) => family.id === toy.family)?.subtitle ?? '';
  const description = requireText(toy.description, 400, 'definition description');
  return Object.freeze({
    id,
    behavior,
    name,
    subtitle,
    description,
    source: 'bundled',
    ...builtinDiscovery(toy.family, toy.discovery, taxonomy),
  });
}

/** The built-in definitions without type and images, in catalogue order; throws on any fault. */
export function parseBuiltinCatalog(
  catalog: unknown,
  taxonomy: PageTaxonomy = pageTaxonomy,
): readonly DefinitionFields[] {
  const document = requireObject(catalog, 'bundled catalog');
  if (document.schemaVersion !== 2) throw new Error('Unsupported bundled catalog schema');
  const toys = requireList(document.toys, 128, 'bundled definitions');
  if (toys.length === 0) throw new Error('Empty bundled catalog');
  const definitions = toys.map((entry) => readBuiltinToy(entry, taxonomy));
  return requireUniqueIds(definitions, 'definition');
}

export const builtinDefinitions: readonly LibraryDefinition[] = Object.freeze(
  parseBuiltinCatalog(builtinCatalog).map((fields) =>
    Object.freeze({
      ...fields,
      type: fields.id,
      image: builtinPreviewImages[fields.id] ?? '',
      presetImages: builtinPresetImages[fields.id] ?? Object.freeze({}),
    }),
  ),
);

/** Toy type to its built-in definition. */
export const builtinByType: ReadonlyMap<string, LibraryDefinition> = new Map(
  builtinDefinitions.map((definition) => [definition.type, definition]),
);
