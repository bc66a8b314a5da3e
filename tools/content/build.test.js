// Tests of the built-in catalogue generator: node --test tools/content/
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const { buildCatalog, readFamilies, generate, SourceError } = require('./build');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(__dirname, 'build');

function runBuild(...args) {
  return spawnSync(process.execPath, [BUILD, ...args], { encoding: 'utf8' });
}

test('both copies in the repository match the sources', () => {
  const result = runBuild('--check');
  assert.equal(result.status, 0, result.stderr);
  const native = fs.readFileSync(path.join(ROOT, 'src/content/builtin_catalog.json'));
  const page = fs.readFileSync(path.join(ROOT, 'web/src/data/builtin-catalog.json'));
  assert.ok(native.equals(page));
});

test('the catalogue has the families and toys in their order', () => {
  const catalog = JSON.parse(fs.readFileSync(path.join(ROOT, 'src/content/builtin_catalog.json')));
  assert.equal(catalog.schemaVersion, 2);
  assert.deepEqual(
    catalog.families.map((family) => family.id),
    ['spinners', 'clickers', 'knobs', 'dials', 'toggles', 'sliders', 'pop-its', 'balls', 'dice']);
  assert.deepEqual(catalog.toys.map((toy) => [toy.id, toy.family, toy.behavior]), [
    ['spinner', 'spinners', 'spinner'],
    ['clicker', 'clickers', 'clicker'],
    ['knob', 'knobs', 'knob'],
    ['toggle', 'toggles', 'toggle'],
    ['popit', 'pop-its', 'popit'],
  ]);
  assert.equal(catalog.toys[4].model, 'res://assets/toys/pop-its/popit/model.glb');
  assert.deepEqual(Object.keys(catalog.families[0]),
    ['categoryId', 'defaultModel', 'id', 'models', 'name', 'subtitle']);
});

test('generation is deterministic', () => {
  const first = generate(ROOT);
  const second = generate(ROOT);
  assert.deepEqual(first, second);
  assert.equal(first[0].text, first[2].text);
  assert.ok(first[1].text.includes(`R"catalog(${first[0].text})catalog"`));
});

function families() {
  return structuredClone(readFamilies(path.join(ROOT, 'content/families')));
}

const byId = (list, id) => list.find((entry) => entry.source.id === id).source;

test('faulty sources are refused with the fault named', () => {
  const cases = [
    ['unknown behaviour', (f) => { byId(f, 'knobs').toys[0].behavior = 'wheel'; }, /unknown behavior "wheel"/],
    ['toy id not a slug', (f) => { byId(f, 'knobs').toys[0].id = 'Knob'; }, /"Knob" is not a slug/],
    ['toy of another family', (f) => { byId(f, 'knobs').toys[0].id = 'slider'; }, /not one of the models of family "knobs"/],
    ['repeated toy', (f) => { const s = byId(f, 'knobs'); s.toys.push(structuredClone(s.toys[0])); }, /toy ids: "knob" is repeated/],
    ['repeated model', (f) => { byId(f, 'dials').models.push('knob'); }, /model ids: "knob" is repeated/],
    ['repeated family', (f) => { f.push({ file: '95-dice.json', source: structuredClone(byId(f, 'dice')) }); }, /family ids: "dice" is repeated/],
    ['file named after another family', (f) => { f[0].file = '10-spinner.json'; }, /must be named "NN-spinners.json"/],
    ['unknown key', (f) => { byId(f, 'knobs').toys[0].behaviour = 'knob'; }, /unknown key "behaviour"/],
    ['name of 61 characters', (f) => { byId(f, 'knobs').toys[0].name = 'k'.repeat(61); }, /name: must be a text of 1 to 60/],
    ['blank description', (f) => { byId(f, 'knobs').toys[0].description = '   '; }, /description: must be a text/],
    ['repeated alias', (f) => { byId(f, 'knobs').toys[0].discovery.aliases.push('detent knob'); }, /"detent knob" is repeated/],
    ['default model elsewhere', (f) => { byId(f, 'dice').defaultModel = 'd100'; }, /"d100" is not one of the family's models/],
    ['colour of an unknown slot', (f) => { byId(f, 'knobs').toys[0].appearance.presets[0].colors.cap = '#000000'; }, /unknown slot "cap"/],
    ['colour not #rrggbb', (f) => { byId(f, 'knobs').toys[0].appearance.presets[0].colors.body = 'red'; }, /"body" must be a colour/],
    ['settings on a knob', (f) => { byId(f, 'knobs').toys[0].settings = {}; }, /a knob takes no settings/],
    ['no toys at all', (f) => { f.forEach((entry) => { entry.source.toys = []; }); }, /name no toy/],
  ];
  for (const [name, change, message] of cases) {
    const sources = families();
    change(sources);
    assert.throws(() => buildCatalog(sources), (error) => error instanceof SourceError && message.test(error.message), name);
  }
  assert.doesNotThrow(() => buildCatalog(families()));
});

test('ids are checked against the page taxonomy when there is one', () => {
  const taxonomy = {
    categories: new Set(['spin-turn', 'click-press', 'slide-snap', 'pop-squish', 'throw-roll']),
    intents: new Set(['spin', 'brake', 'press', 'snap', 'pop', 'flip']),
    descriptors: new Set(['free-spin', 'detented', 'spring-return', 'latched', 'reversible']),
  };
  assert.doesNotThrow(() => buildCatalog(families(), taxonomy));
  const unknownIntent = families();
  byId(unknownIntent, 'knobs').toys[0].discovery.intentIds = ['twist'];
  assert.throws(() => buildCatalog(unknownIntent, taxonomy), /unknown id "twist"/);
  const unknownCategory = families();
  byId(unknownCategory, 'dice').categoryId = 'roll';
  assert.throws(() => buildCatalog(unknownCategory, taxonomy), /unknown category "roll"/);
});

test('--check fails on a stale copy and a build brings it back', () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tumblora-catalog-'));
  try {
    fs.cpSync(path.join(ROOT, 'content/families'), path.join(root, 'content/families'), { recursive: true });
    assert.equal(runBuild('--check', '--root', root).status, 1);  // nothing written yet
    assert.equal(runBuild('--root', root).status, 0);
    assert.equal(runBuild('--check', '--root', root).status, 0);

    fs.appendFileSync(path.join(root, 'web/src/data/builtin-catalog.json'), ' ');
    const stale = runBuild('--check', '--root', root);
    assert.equal(stale.status, 1);
    assert.match(stale.stderr, /web\/src\/data\/builtin-catalog.json differs/);

    const broken = path.join(root, 'content/families/30-knobs.json');
    fs.writeFileSync(broken, fs.readFileSync(broken, 'utf8').replace('"behavior": "knob"', '"behavior": "wheel"'));
    const refused = runBuild('--root', root);
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /unknown behavior "wheel"/);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
