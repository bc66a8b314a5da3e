// The page's vocabulary, loaded once while the script starts; a broken document stops the script.
import builtinCatalog from '../../data/builtin-catalog.json';
import discoveryTaxonomy from '../../data/discovery-taxonomy.json';
import type { PageTaxonomy } from '../../types/library.ts';
import { loadDiscoveryTaxonomy } from './loadDiscoveryTaxonomy.ts';

export const pageTaxonomy: PageTaxonomy = loadDiscoveryTaxonomy(discoveryTaxonomy, builtinCatalog.families);
