// The toy library as the page's views see it: library definitions, the discovery vocabulary and
// the page's own documents they are read from.
import type { ContentListEntry, JsonObject } from './bridge.ts';

export type DefinitionSource = 'bundled' | 'downloadable';

/** Where a toy sits in the vocabulary: its family, category and search terms. */
export interface DefinitionDiscovery {
  readonly familyId: string;
  readonly categoryId: string;
  readonly aliases: readonly string[];
  readonly intentIds: readonly string[];
  readonly descriptorIds: readonly string[];
}

/** What the definition readers give: a library definition without type and images. */
export interface DefinitionFields extends DefinitionDiscovery {
  readonly id: string;
  readonly behavior: string;
  readonly name: string;
  readonly subtitle: string;
  readonly description: string;
  readonly source: DefinitionSource;
}

/** Preset id to image address (a page image, or a "pack:" reference). */
export type PresetImageMap = Readonly<Record<string, string>>;

/** One toy of the library, built in or downloadable. */
export interface LibraryDefinition extends DefinitionFields {
  /** Equal to id: the toy type of engine commands. */
  readonly type: string;
  /** A page image address, a "pack:" reference, or empty. */
  readonly image: string;
  readonly presetImages: PresetImageMap;
  /** Downloadable toys only: the whole content list entry. */
  readonly download?: ContentListEntry;
}

// ---------------------------------------------------------------------------------------------
// The discovery vocabulary, once loaded

export interface TaxonomyTerm {
  readonly id: string;
  readonly name: string;
  readonly aliases: readonly string[];
}

export interface TaxonomyFamily {
  readonly id: string;
  readonly name: string;
  readonly categoryId: string;
  readonly subtitle: string;
  readonly defaultModel: string;
}

export interface PageTaxonomy {
  readonly categories: readonly TaxonomyTerm[];
  readonly intents: readonly TaxonomyTerm[];
  readonly descriptors: readonly TaxonomyTerm[];
  readonly families: readonly TaxonomyFamily[];
}

// ---------------------------------------------------------------------------------------------
// The page's documents as written (the loaders check every field)

export interface DiscoveryTaxonomy {
  readonly schemaVersion: 1;
  readonly categories: readonly TaxonomyTerm[];
  readonly intents: readonly TaxonomyTerm[];
  readonly descriptors: readonly TaxonomyTerm[];
}

export interface BuiltinFamilyRecord extends TaxonomyFamily {
  readonly models: readonly string[];
}

export interface BuiltinDiscoveryRecord {
  readonly aliases: readonly string[];
  readonly intentIds: readonly string[];
  readonly descriptorIds: readonly string[];
}

export interface BuiltinToyRecord {
  readonly id: string;
  readonly family: string;
  readonly behavior: string;
  readonly name: string;
  readonly description: string;
  readonly model: string;
  readonly settings?: JsonObject;
  readonly discovery: BuiltinDiscoveryRecord;
  readonly appearance?: JsonObject;
}

export interface BuiltinCatalog {
  readonly _generated?: string;
  readonly schemaVersion: 2;
  readonly families: readonly BuiltinFamilyRecord[];
  readonly toys: readonly BuiltinToyRecord[];
}

export type BallImpactProfile =
  | 'soft-ball'
  | 'felt-ball'
  | 'leather-ball'
  | 'hollow-ball'
  | 'rigid-ball'
  | 'glass-ball'
  | 'resin-ball';

export interface BallSettings {
  readonly wallBounce?: number;
  readonly floorBounce?: number;
  readonly airDamping?: number;
  readonly floatDamping?: number;
  readonly rollingDamping?: number;
  readonly squash?: number;
  readonly squashRecovery?: number;
  readonly squashDamping?: number;
  readonly impactProfile?: BallImpactProfile;
}
