// Turns the discovery document and the built-in catalogue's families into the page's immutable
// vocabulary. The first failing check ends the load with its message.
import type { PageTaxonomy, TaxonomyFamily, TaxonomyTerm } from '../../types/library.ts';
import {
  requireList,
  requireObject,
  requireSlug,
  requireText,
  requireTextList,
  requireUniqueIds,
} from './readers.ts';

const maxTerms = 128;
const maxFamilies = 128;
const maxNameLength = 80;
const maxAliases = 16;

/** One of the three term lists, with the label "category", "intent" or "descriptor". */
export function readTaxonomyList(list: unknown, label: string): readonly TaxonomyTerm[] {
  const terms = requireList(list, maxTerms, label).map((entry) => {
    const term = requireObject(entry, label);
    return Object.freeze({
      id: requireSlug(term.id, `${label} ID`),
      name: requireText(term.name, maxNameLength, `${label} name`),
      aliases: requireTextList(term.aliases, maxAliases, maxNameLength, `${label} aliases`),
    });
  });
  return requireUniqueIds(terms, label);
}

function readFamily(entry: unknown, categories: readonly TaxonomyTerm[]): TaxonomyFamily {
  const family = requireObject(entry, 'family');
  const categoryId = requireSlug(family.categoryId, 'family category ID');
  if (!categories.some((category) => category.id === categoryId)) {
    throw new Error(`Unknown family category: ${categoryId}`);
  }
  return Object.freeze({
    id: requireSlug(family.id, 'family ID'),
    name: requireText(family.name, maxNameLength, 'family name'),
    categoryId,
    subtitle: requireText(family.subtitle, maxNameLength, 'family subtitle'),
    defaultModel: requireSlug(family.defaultModel, 'default model ID'),
  });
}

/** The taxonomy document and the catalogue's family array, checked together. */
export function loadDiscoveryTaxonomy(taxonomy: unknown, families: unknown): PageTaxonomy {
  const document = requireObject(taxonomy, 'taxonomy');
  if (document.schemaVersion !== 1) throw new Error('Unsupported discovery schema');
  const categories = readTaxonomyList(document.categories, 'category');
  const intents = readTaxonomyList(document.intents, 'intent');
  const descriptors = readTaxonomyList(document.descriptors, 'descriptor');
  const familyList = requireList(families, maxFamilies, 'families').map((entry) =>
    readFamily(entry, categories),
  );
  return Object.freeze({
    categories,
    intents,
    descriptors,
    families: requireUniqueIds(familyList, 'family'),
  });
}
