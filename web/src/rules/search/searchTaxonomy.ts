import type { PageTaxonomy } from '../../types/library.ts';

// What the search reads of the page's taxonomy: intents and descriptors become concept phrases,
// families give each definition its family name and the library its card order.
export type SearchTaxonomy = Pick<PageTaxonomy, 'intents' | 'descriptors' | 'families'>;
