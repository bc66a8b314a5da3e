// The page's own documents load, and every loader check fails with its exact message on a copy
// of them broken in one place.
import { describe, expect, it } from 'vitest';
import shippedCatalog from '../../../src/data/builtin-catalog.json';
import shippedTaxonomy from '../../../src/data/discovery-taxonomy.json';
import { builtinByType, builtinDefinitions, parseBuiltinCatalog } from '../../../src/rules/builtinCatalog.ts';
import { builtinPresetImages, builtinPreviewImages } from '../../../src/rules/builtinImages.ts';
import { isBallSettings } from '../../../src/rules/taxonomy/ballSettings.ts';
import { loadDiscoveryTaxonomy } from '../../../src/rules/taxonomy/loadDiscoveryTaxonomy.ts';
import { pageTaxonomy } from '../../../src/rules/taxonomy/pageTaxonomy.ts';

// Loose copies for mutation: any key may be set to anything.
type Loose = Record<string, any>;
const taxonomyCopy = (): Loose => structuredClone(shippedTaxonomy);
const catalogCopy = (): Loose => structuredClone(shippedCatalog);

describe('the shipped documents', () => {
  it('load into the vocabulary in document order', () => {
    const ids = (list: readonly { id: string }[]) => list.map((entry) => entry.id);
    expect(ids(pageTaxonomy.categories)).toEqual([
      'spin-turn', 'click-press', 'slide-snap', 'pop-squish', 'throw-roll', 'fold-manipulate', 'linked-play',
    ]);
    expect(ids(pageTaxonomy.intents)).toEqual(['spin', 'brake', 'press', 'slide', 'snap', 'pop', 'flip', 'throw', 'bounce']);
    expect(ids(pageTaxonomy.descriptors)).toEqual([
      'free-spin', 'detented', 'spring-return', 'latched', 'magnetic', 'reversible', 'soft-response',
    ]);
    expect(ids(pageTaxonomy.families)).toEqual([
      'spinners', 'clickers', 'knobs', 'dials', 'toggles', 'sliders', 'pop-its', 'balls', 'dice',
    ]);
    expect(pageTaxonomy.families[0]).toEqual({
      id: 'spinners', name: 'Spinner', categoryId: 'spin-turn', subtitle: 'Spin & slow down', defaultModel: 'spinner',
    });
    expect(Object.isFrozen(pageTaxonomy.families)).toBe(true);
    expect(Object.isFrozen(pageTaxonomy.intents[0]?.aliases)).toBe(true);
  });

  it('give the five built-in toys with their family subtitles and pictures', () => {
    expect(builtinDefinitions.map((d) => [d.type, d.name, d.subtitle, d.categoryId])).toEqual([
      ['spinner', 'Spinner', 'Spin & slow down', 'spin-turn'],
      ['clicker', 'Clicker', 'Switch feels', 'click-press'],
      ['knob', 'Knob', 'Turn & click', 'spin-turn'],
      ['toggle', 'Toggle', 'Flip & snap', 'slide-snap'],
      ['popit', 'Pop-it', 'Pop & repeat', 'pop-squish'],
    ]);
    expect(builtinDefinitions.every((d) => d.source === 'bundled' && d.image === builtinPreviewImages[d.type])).toBe(true);
    expect(builtinByType.get('knob')?.presetImages).toEqual({});
    expect(Object.keys(builtinByType.get('clicker')?.presetImages ?? {})).toEqual(['macro-pad', 'panic-key']);
    expect(Object.values(builtinPresetImages).flatMap(Object.values)).toHaveLength(6);
    expect(builtinByType.get('popit')).toMatchObject({ intentIds: ['pop', 'flip'], descriptorIds: ['reversible'] });
  });
});

describe('loadDiscoveryTaxonomy refuses a broken document', () => {
  const families = () => catalogCopy().families as Loose[];
  // A mutation edits the copies in place, or answers documents to load instead of them.
  type Mutation = (taxonomy: Loose, families: Loose[]) => void | { taxonomy?: unknown; families?: unknown };
  it.each<[string, Mutation, string]>([
    ['a list for the document', () => ({ taxonomy: [] }), 'Invalid taxonomy'],
    ['schema version as text', (t) => { t.schemaVersion = '1'; }, 'Unsupported discovery schema'],
    ['129 categories', (t) => { t.categories = Array(129).fill(t.categories[0]); }, 'Invalid category'],
    ['a category that is no object', (t) => { t.categories[2] = 'spin'; }, 'Invalid category'],
    ['a category without aliases', (t) => { delete t.categories[0].aliases; }, 'Invalid category aliases'],
    ['an alias of spaces', (t) => { t.categories[0].aliases = ['  ']; }, 'Invalid category aliases'],
    ['two equal aliases', (t) => { t.categories[0].aliases = ['a', 'a']; }, 'Duplicate category aliases'],
    ['17 aliases', (t) => { t.intents[0].aliases = Array.from({ length: 17 }, (_, i) => `a${i}`); }, 'Invalid intent aliases'],
    ['an intent name of 81', (t) => { t.intents[0].name = 'n'.repeat(81); }, 'Invalid intent name'],
    ['an upper-case category id', (t) => { t.categories[0].id = 'Spin-turn'; }, 'Invalid category ID'],
    ['an intent id with two hyphens', (t) => { t.intents[0].id = 'spin--fast'; }, 'Invalid intent ID'],
    ['a descriptor id of 65', (t) => { t.descriptors[0].id = 'd'.repeat(65); }, 'Invalid descriptor ID'],
    ['a trailing hyphen', (t) => { t.descriptors[0].id = 'latched-'; }, 'Invalid descriptor ID'],
    ['two equal descriptor ids', (t) => { t.descriptors[1].id = t.descriptors[0].id; }, 'Duplicate descriptor ID'],
    ['families that are no list', () => ({ families: {} }), 'Invalid families'],
    ['129 families', (_, f) => ({ families: Array(129).fill(f[0]) }), 'Invalid families'],
    ['a family that is no object', (_, f) => { (f as unknown[])[1] = null; }, 'Invalid family'],
    ['a family of an intent\'s category', (_, f) => { f[0]!.categoryId = 'spin'; }, 'Unknown family category: spin'],
    ['a bad category id and family id', (_, f) => { f[0]!.categoryId = 'Spin'; f[0]!.id = 'Spinners'; }, 'Invalid family category ID'],
    ['a leading hyphen in a family id', (_, f) => { f[0]!.id = '-spinners'; }, 'Invalid family ID'],
    ['a blank family name', (_, f) => { f[0]!.name = ' '; }, 'Invalid family name'],
    ['a family subtitle of 81', (_, f) => { f[0]!.subtitle = 's'.repeat(81); }, 'Invalid family subtitle'],
    ['a default model that is no slug', (_, f) => { f[0]!.defaultModel = 'D20'; }, 'Invalid default model ID'],
    ['two families "dice"', (_, f) => { f[0]!.id = 'dice'; }, 'Duplicate family ID'],
  ])('%s: %s', (_, mutate, message) => {
    const taxonomy = taxonomyCopy();
    const familyList = families();
    const replaced = mutate(taxonomy, familyList) ?? {};
    const given = { taxonomy, families: familyList, ...replaced };
    expect(() => loadDiscoveryTaxonomy(given.taxonomy, given.families)).toThrow(new Error(message));
  });

  it.each<[string, (taxonomy: Loose, families: Loose[]) => void]>([
    ['aliases differing in case', (t) => { t.categories[0].aliases = ['Spin', 'spin']; }],
    ['an intent name of 80', (t) => { t.intents[0].name = 'n'.repeat(80); }],
    ['a default model naming no toy', (_, f) => { f[0]!.defaultModel = 'no-such-toy'; }],
  ])('accepts %s', (_, mutate) => {
    const taxonomy = taxonomyCopy();
    const familyList = families();
    mutate(taxonomy, familyList);
    expect(() => loadDiscoveryTaxonomy(taxonomy, familyList)).not.toThrow();
  });
});

describe('parseBuiltinCatalog refuses a broken copy', () => {
  const toy = (catalog: Loose, index = 0): Loose => catalog.toys[index];
  it.each<[string, (catalog: Loose) => unknown, string]>([
    ['a list for the document', () => [], 'Invalid bundled catalog'],
    ['schema version 1', (c) => { c.schemaVersion = 1; }, 'Unsupported bundled catalog schema'],
    ['toys that are no list', (c) => { c.toys = {}; }, 'Invalid bundled definitions'],
    ['129 toys', (c) => { c.toys = Array(129).fill(toy(c)); }, 'Invalid bundled definitions'],
    ['no toys', (c) => { c.toys = []; }, 'Empty bundled catalog'],
    ['a toy that is no object', (c) => { c.toys[1] = 'knob'; }, 'Invalid bundled definition'],
    ['an id that is no slug', (c) => { toy(c).id = 'Spinner'; }, 'Invalid definition ID'],
    ['behaviour "dials"', (c) => { toy(c).behavior = 'dials'; }, 'Unknown compiled behavior: dials'],
    ['a missing behaviour', (c) => { delete toy(c).behavior; }, 'Unknown compiled behavior: undefined'],
    ['a model path of 241', (c) => { toy(c).model = `res://assets/toys/${'a'.repeat(219)}.glb`; }, 'Invalid bundled model'],
    ['an upper-case extension', (c) => { toy(c).model = 'res://assets/toys/spinners/spinner/model.GLB'; }, 'Invalid bundled model path'],
    ['a space in the path', (c) => { toy(c).model = 'res://assets/toys/spinners/my spinner/model.glb'; }, 'Invalid bundled model path'],
    ['a further dot', (c) => { toy(c).model = 'res://assets/toys/spinners/spinner/model.v2.glb'; }, 'Invalid bundled model path'],
    ['settings null', (c) => { toy(c).settings = null; }, 'Invalid bundled family settings'],
    ['settings on a knob', (c) => { toy(c, 2).settings = {}; }, 'Invalid bundled family settings'],
    ['a slider with a second key', (c) => { Object.assign(toy(c), { behavior: 'slider', settings: { returnPolicy: 'center', speed: 1 } }); }, 'Invalid bundled family settings'],
    ['a slider with another policy', (c) => { Object.assign(toy(c), { behavior: 'slider', settings: { returnPolicy: 'spring' } }); }, 'Invalid bundled family settings'],
    ['a ball with a squash of 0.31', (c) => { Object.assign(toy(c), { behavior: 'ball', settings: { squash: 0.31 } }); }, 'Invalid bundled family settings'],
    ['a name of 61', (c) => { toy(c).name = 'n'.repeat(61); }, 'Invalid definition name'],
    ['a blank description', (c) => { toy(c).description = '\t'; }, 'Invalid definition description'],
    ['a description of 401', (c) => { toy(c).description = 'd'.repeat(401); }, 'Invalid definition description'],
    ['no discovery', (c) => { delete toy(c).discovery; }, 'Invalid discovery metadata'],
    ['a family that is no slug', (c) => { toy(c).family = 'Spinners'; }, 'Invalid definition family ID'],
    ['an unknown family', (c) => { toy(c).family = 'yo-yos'; }, 'Unknown definition family: yo-yos'],
    ['two equal aliases', (c) => { toy(c).discovery.aliases = ['star', 'star']; }, 'Duplicate definition aliases'],
    ['an alias of 81', (c) => { toy(c).discovery.aliases = ['a'.repeat(81)]; }, 'Invalid definition aliases'],
    ['an unknown intent', (c) => { toy(c).discovery.intentIds = ['spin', 'juggle']; }, 'Unknown intent ID: juggle'],
    ['a known intent twice', (c) => { toy(c).discovery.intentIds = ['spin', 'spin']; }, 'Duplicate intent ID'],
    ['intents that are no list', (c) => { toy(c).discovery.intentIds = 'spin'; }, 'Invalid intent ID'],
    ['an unknown descriptor', (c) => { toy(c).discovery.descriptorIds = ['Latched']; }, 'Unknown descriptor ID: Latched'],
    ['two toys with one id', (c) => { toy(c, 4).id = 'spinner'; }, 'Duplicate definition ID'],
  ])('%s: %s', (_, mutate, message) => {
    const catalog = catalogCopy();
    const replaced = mutate(catalog);
    expect(() => parseBuiltinCatalog(replaced ?? catalog)).toThrow(new Error(message));
  });

  it.each<[string, (catalog: Loose) => void]>([
    ['behaviour "dial"', (c) => { toy(c).behavior = 'dial'; }],
    ['a slider returning to the center', (c) => { Object.assign(toy(c), { behavior: 'slider', settings: { returnPolicy: 'center' } }); }],
    ['a ball with empty settings', (c) => { Object.assign(toy(c), { behavior: 'ball', settings: {} }); }],
  ])('accepts %s', (_, mutate) => {
    const catalog = catalogCopy();
    mutate(catalog);
    expect(parseBuiltinCatalog(catalog)).toHaveLength(5);
  });
});

describe('isBallSettings', () => {
  it.each<[unknown, boolean]>([
    [{}, true],
    [{ squash: 0 }, true],
    [{ squashRecovery: 1600 }, true],
    [{ impactProfile: 'glass-ball', wallBounce: 0.95, airDamping: 0.01 }, true],
    [{ squash: 0.31 }, false],
    [{ squashRecovery: 99 }, false],
    [{ airDamping: '1' }, false],
    [{ floorBounce: Infinity }, false],
    [{ rollingDamping: Number.NaN }, false],
    [{ spin: 1 }, false],
    [{ impactProfile: 'steel-ball' }, false],
    [[], false],
    [null, false],
  ])('%j: %s', (value, expected) => {
    expect(isBallSettings(value)).toBe(expected);
  });
});
