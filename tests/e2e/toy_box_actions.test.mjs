// The toy box's actions in the real program with the stand-in engine, one step after another on
// one desk: add a built-in toy, duplicate, remove and undo, save a design and delete it, clear.
// Each step shows its notice, and the stand-in's desk matches afterwards.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startApp, waitFor } from './support/app.mjs';
import { click, texts, waitForDesk, waitForText, waitForToast } from './support/page.mjs';

let app;

before(async () => {
  app = await startApp({ name: 'toy-box-actions' });
  await app.switchTo('main');
  await waitFor(async () => (await app.snapshot()).status === 'ready', { what: 'the engine to be ready' });
});

after(async () => {
  await app?.close();
});

const deskTypes = (state) => state.toys.map((toy) => toy.type);

async function openDesk() {
  await click(app, '.view-tabs button', 'On Your Desktop');
  await waitFor(() => app.execute("return !!document.querySelector('.desk-toolbar');"), { what: 'the desk view' });
}

test('adding a built-in toy places it on the desk', async () => {
  await click(app, '.toy-card[aria-label="Select Knob"]');
  await waitForText(app, '.inspector-bottom button.primary', 'Add to Desktop');
  await click(app, '.inspector-bottom button.primary');
  await waitForToast(app, 'Knob added to your desktop.');
  const state = await waitForDesk(app, (s) => s.toys.length === 1, 'the knob on the desk');
  assert.deepEqual(deskTypes(state), ['knob']);
});

test('duplicating a placed toy adds a second one and shows it', async () => {
  await openDesk();
  await click(app, '.desktop-row[aria-label="Edit Knob 1"]');
  await click(app, 'button[aria-label="Duplicate"]');
  await waitForToast(app, 'Toy duplicated.');
  const state = await waitForDesk(app, (s) => s.toys.length === 2, 'two knobs');
  assert.deepEqual(deskTypes(state), ['knob', 'knob']);
  assert.deepEqual(await texts(app, '.desktop-row strong'), ['Knob 1', 'Knob 2']);
  // The copy is the toy the inspector now shows.
  await waitFor(() => app.execute("return document.querySelector('.desktop-row.selected')?.getAttribute('aria-label');"), {
    what: 'a selected row',
  }).then((label) => assert.equal(label, 'Edit Knob 2'));
});

test('removing a toy and undoing brings it back', async () => {
  const before = (await app.snapshot()).state.toys.map((toy) => toy.id);
  await click(app, '.desktop-row[aria-label="Edit Knob 2"]');
  await click(app, 'button[aria-label="Remove Toy"]');
  await waitForToast(app, 'Toy removed. Undo brings it back.');
  let state = await waitForDesk(app, (s) => s.toys.length === 1, 'one knob left');
  assert.deepEqual(
    state.toys.map((toy) => toy.id),
    before.slice(0, 1),
  );
  assert.equal(state.canUndo, true);
  await click(app, '.desk-toolbar button', 'Undo');
  await waitForToast(app, 'Your toys are back.');
  state = await waitForDesk(app, (s) => s.toys.length === 2, 'both knobs back');
  assert.deepEqual(deskTypes(state), ['knob', 'knob']);
});

test('saving a placed toy as a design, then deleting the design in two clicks', async () => {
  await click(app, '.desktop-row[aria-label="Edit Knob 1"]');
  // A toy at its defaults has nothing to save: make it bigger first.
  const toyId = (await app.snapshot()).state.toys[0].id;
  await app.invoke('engine_command', { command: { kind: 'size', id: toyId, scale: 1.5 } });
  await waitForDesk(app, (s) => s.toys[0].scale === 1.5, 'the knob at 1.5');
  await click(app, 'button[aria-label="Save as Design"]');
  await waitFor(
    () => app.execute("return document.querySelector('.save-design input[aria-label=\"Design name\"]')?.value;"),
    { what: 'the design name form' },
  ).then((name) => assert.equal(name, 'My Knob'));
  await click(app, '.save-design button[type="submit"]');
  await waitForToast(app, 'Saved “My Knob” to Your Designs.');
  const designs = await waitFor(async () => {
    const list = await app.invoke('designs_list');
    return list.length === 1 && list;
  }, { what: 'the design in the saved list' });
  assert.equal(designs[0].name, 'My Knob');
  assert.equal(designs[0].type, 'knob');

  await click(app, '.view-tabs button', 'Your Designs');
  await waitForText(app, '.view-tabs button.active .count-badge', '1');
  await click(app, '.toy-card[aria-label="Select design My Knob"]');
  await click(app, '.inspector button.text-button', 'Delete');
  // The first click only asks to be sure: the design is still there.
  await click(app, '.inspector button.text-button', 'Delete for good');
  await waitForToast(app, 'Design deleted.');
  await waitFor(async () => (await app.invoke('designs_list')).length === 0, { what: 'no design left' });
  // The desk is untouched by the design's life.
  assert.equal((await app.snapshot()).state.toys.length, 2);
});

test('clearing the desktop removes every toy and undo brings them back', async () => {
  await openDesk();
  await click(app, '.desk-toolbar button', 'Clear Desktop');
  await waitForToast(app, 'Desktop cleared. Undo brings your toys back.');
  let state = await waitForDesk(app, (s) => s.toys.length === 0, 'an empty desk');
  assert.equal(state.canUndo, true);
  await waitForText(app, '.view-tabs button.active .count-badge', '0');
  await click(app, '.desk-toolbar button', 'Undo');
  await waitForToast(app, 'Your toys are back.');
  state = await waitForDesk(app, (s) => s.toys.length === 2, 'the toys back');
  assert.deepEqual(deskTypes(state), ['knob', 'knob']);
});
