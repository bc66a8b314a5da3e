import { describe, expect, it } from 'vitest';
import { isContentFile } from '../../../src/rules/contentFiles.ts';
import { builtinDefinitions } from '../../../src/rules/builtinCatalog.ts';
import { downloadableDefinitions, libraryDefinitions } from '../../../src/rules/libraryDefinitions.ts';
import { isRemoteDefinition, knownIds, readRemoteDefinition } from '../../../src/rules/remoteDefinition.ts';
import { pageTaxonomy } from '../../../src/rules/taxonomy/pageTaxonomy.ts';

const digest = (digit: string) => digit.repeat(64);
const file = (digit: string, extension: string, bytes = 100) => ({
  path: `files/${digest(digit)}.${extension}`,
  sha256: digest(digit),
  bytes,
});
const presets = (count: number) =>
  Object.fromEntries(Array.from({ length: count }, (_, i) => [`p${i}`, file('c', 'png')]));

const entry = (changes: Record<string, unknown> = {}) => ({
  id: 'shuriken-spinner',
  behavior: 'spinner',
  family: 'spinners',
  name: 'Shuriken',
  subtitle: 'Spin & slow down',
  description: 'Four sharp arms.',
  version: 3,
  files: { model: file('a', 'glb'), preview: file('b', 'png'), presets: presets(1) },
  discovery: { aliases: ['ninja star'], intentIds: ['spin'], descriptorIds: ['free-spin'] },
  image: 'pack:preview.png',
  presetImages: { p0: 'pack:p0.png' },
  bytes: 300,
  installed: false,
  supported: true,
  progress: 0,
  phase: 'available',
  ...changes,
});
const withFiles = (changes: Record<string, unknown>) => entry({ files: { ...entry().files, ...changes } });

describe('isRemoteDefinition', () => {
  it.each<[string, unknown, boolean]>([
    ['a full entry', entry(), true],
    ['a name of 60', entry({ name: 'n'.repeat(60) }), true],
    ['a name of 61', entry({ name: 'n'.repeat(61) }), false],
    ['a name of 59 and one astral character', entry({ name: `${'n'.repeat(59)}😀` }), false],
    ['an empty name', entry({ name: '' }), false],
    ['a subtitle of 80', entry({ subtitle: 's'.repeat(80) }), true],
    ['a subtitle of 81', entry({ subtitle: 's'.repeat(81) }), false],
    ['a description of 400', entry({ description: 'd'.repeat(400) }), true],
    ['a description of 401', entry({ description: 'd'.repeat(401) }), false],
    ['version 1', entry({ version: 1 }), true],
    ['version 0', entry({ version: 0 }), false],
    ['version 1.5', entry({ version: 1.5 }), false],
    ['an id that is no slug', entry({ id: 'Shuriken' }), false],
    ['a behaviour that is no slug', entry({ behavior: 'spin_ner' }), false],
    ['a family that is no slug', entry({ family: '' }), false],
    ['a model of 33,554,432 bytes', withFiles({ model: file('a', 'glb', 33_554_432) }), true],
    ['a model of 33,554,433 bytes', withFiles({ model: file('a', 'glb', 33_554_433) }), false],
    ['a model of 0 bytes', withFiles({ model: file('a', 'glb', 0) }), false],
    ['a preview of 1,048,576 bytes', withFiles({ preview: file('b', 'png', 1_048_576) }), true],
    ['a preview of 1,048,577 bytes', withFiles({ preview: file('b', 'png', 1_048_577) }), false],
    ['a preset image of 1,048,577 bytes', withFiles({ presets: { p0: file('c', 'png', 1_048_577) } }), false],
    ['16 presets', withFiles({ presets: presets(16) }), true],
    ['17 presets', withFiles({ presets: presets(17) }), false],
    ['no presets map', withFiles({ presets: null }), false],
    ['a preset id that is no slug', withFiles({ presets: { P0: file('c', 'png') } }), false],
    ['a model named .png', withFiles({ model: file('a', 'png') }), false],
    ['no files', entry({ files: undefined }), false],
    ['null', null, false],
  ])('%s: %s', (_, value, expected) => {
    expect(isRemoteDefinition(value)).toBe(expected);
  });

  it.each<[string, unknown, boolean]>([
    ['a well-formed file', file('0', 'png'), true],
    ['an upper-case digest', { ...file('A', 'png'), path: `files/${digest('A')}.png` }, false],
    ['a path naming another digest', { ...file('0', 'png'), path: `files/${digest('1')}.png` }, false],
    ['a digest of 63 digits', { path: `files/${'0'.repeat(63)}.png`, sha256: '0'.repeat(63), bytes: 1 }, false],
    ['bytes as text', { ...file('0', 'png'), bytes: '100' }, false],
  ])('isContentFile with %s: %s', (_, value, expected) => {
    expect(isContentFile(value, 'png', 1_048_576)).toBe(expected);
  });
});

describe('readRemoteDefinition', () => {
  it('reads a downloadable toy with its family and category', () => {
    expect(readRemoteDefinition(entry())).toEqual({
      id: 'shuriken-spinner',
      behavior: 'spinner',
      name: 'Shuriken',
      subtitle: 'Spin & slow down',
      description: 'Four sharp arms.',
      source: 'downloadable',
      familyId: 'spinners',
      categoryId: 'spin-turn',
      aliases: ['ninja star'],
      intentIds: ['spin'],
      descriptorIds: ['free-spin'],
    });
  });

  it.each<[string, unknown, string]>([
    ['an entry failing the rule', entry({ version: 0 }), 'Invalid remote definition'],
    ['a family the page lacks', entry({ family: 'yo-yos' }), 'Unknown definition family: yo-yos'],
  ])('refuses %s', (_, value, message) => {
    expect(() => readRemoteDefinition(value)).toThrow(new Error(message));
  });

  it('keeps the first 16 short aliases and the known ids, duplicates included', () => {
    const aliases = ['', 'a'.repeat(81), 7, ...Array.from({ length: 20 }, (_, i) => `alias ${i}`)];
    const read = readRemoteDefinition(
      entry({ discovery: { aliases, intentIds: ['spin', 'juggle', 'spin', 3], descriptorIds: 'free-spin' } }),
    );
    expect(read.aliases).toEqual(['', ...Array.from({ length: 15 }, (_, i) => `alias ${i}`)]);
    expect(read.intentIds).toEqual(['spin', 'spin']);
    expect(read.descriptorIds).toEqual([]);
    expect(knownIds(Array(20).fill('spin'), pageTaxonomy.intents)).toHaveLength(16);
  });

  it.each<[string, unknown]>([
    ['missing', undefined],
    ['null', null],
    ['a text', 'spin'],
    ['a list', ['spin']],
  ])('reads a discovery record that is %s as empty', (_, discovery) => {
    const read = readRemoteDefinition(entry({ discovery }));
    expect([read.aliases, read.intentIds, read.descriptorIds]).toEqual([[], [], []]);
  });
});

describe('library definitions', () => {
  it('leaves out unreadable entries silently and keeps the rest in order', () => {
    const second = entry({ id: 'second-spinner', presetImages: undefined, image: 7 });
    const list = [entry(), entry({ family: 'yo-yos' }), null, 'x', entry({ version: 0 }), second];
    const definitions = downloadableDefinitions(list);
    expect(definitions.map((d) => d.id)).toEqual(['shuriken-spinner', 'second-spinner']);
    expect(definitions[0]).toMatchObject({ type: 'shuriken-spinner', image: 'pack:preview.png', presetImages: { p0: 'pack:p0.png' } });
    expect(definitions[0]?.download).toBe(list[0]);
    expect(definitions[1]).toMatchObject({ image: '', presetImages: {} });
  });

  it('puts the built-in toys first and reads a list that is no list as empty', () => {
    const merged = libraryDefinitions([entry()]);
    expect(merged.map((d) => d.id)).toEqual(['spinner', 'clicker', 'knob', 'toggle', 'popit', 'shuriken-spinner']);
    expect(merged.slice(0, 5)).toEqual(builtinDefinitions);
    expect(libraryDefinitions(undefined)).toEqual(builtinDefinitions);
  });
});
