// The toy inspector's look of a placed toy in the real program with the stand-in engine: the
// spinner's presets, palettes, colour slots and layout options come from the engine's state, and
// each choice the user makes reaches the engine and comes back in its next state.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startApp, waitFor } from './support/app.mjs';
import { click, texts, waitForDesk } from './support/page.mjs';

let app;

before(async () => {
  app = await startApp({ name: 'toy-looks', env: { TUMBLORA_STANDIN_TOYS: 'spinner' } });
  await app.switchTo('main');
  await waitForDesk(app, (s) => s.toys.length === 1, 'the stand-in spinner');
  await click(app, '.view-tabs button', 'On Your Desktop');
  await click(app, '.desktop-row[aria-label="Edit Spinner 1"]');
  await waitFor(() => app.execute("return !!document.querySelector('.inspector .look-presets');"), {
    what: "the inspector's look sections",
  });
});

after(async () => {
  await app?.close();
});

// The desk toy's option values and colours (lower case), as the engine last reported them.
async function look() {
  const [toy] = (await app.snapshot()).state.toys;
  return {
    options: Object.fromEntries(toy.options.map((option) => [option.id, option.value])),
    colors: Object.fromEntries(toy.colors.map((slot) => [slot.id, slot.value.toLowerCase()])),
  };
}

const chips = (group) => texts(app, `.inspector .look-presets[aria-label="${group}"] .look-name`);
const checkedChip = (group) =>
  app.execute(
    `return document.querySelector('.inspector .look-presets[aria-label="${group}"] [aria-checked="true"] .look-name')?.textContent ?? null;`,
  );

async function waitForLook(check, what) {
  return waitFor(
    async () => {
      const current = await look();
      return check(current) && current;
    },
    { what },
  );
}

const defaults = { body: '#e63946', caps: '#f1faee', weights: '#457b9d' };

test("the inspector shows the engine's presets, palettes, colour slots and layout for the toy", async () => {
  assert.deepEqual(await chips('Presets'), ['Original', 'Star']);
  assert.deepEqual(await chips('Palettes'), ['Original', 'Midnight', 'Mint']);
  assert.equal(await checkedChip('Presets'), 'Original');
  assert.equal(await checkedChip('Palettes'), 'Original');
  const slots = await app.execute(
    "return [...document.querySelectorAll('.inspector .color-slot-row')].map((b) => b.getAttribute('aria-label'));",
  );
  assert.deepEqual(slots, ['Body color', 'Caps color', 'Weights color']);
  assert.equal(
    await app.execute("return !!document.querySelector('.inspector button[aria-label=\"More: Arms\"]');"),
    true,
  );
  assert.deepEqual(await look(), { options: { arms: 3, bearing: 'steel', drag: 30 }, colors: defaults });

  const shot = await app.screenshotOf('.inspector', 'toy-looks-inspector');
  assert.ok(shot.width > 0 && shot.height > 0);
});

// Each step: what the user clicks, then the engine's look and the chips selected afterwards.
const steps = [
  {
    what: 'the Star preset',
    click: ['.inspector .look-presets[aria-label="Presets"] .look-chip', 'Star'],
    look: { options: { arms: 5 }, colors: { body: '#ffc93c', caps: '#ff6a3d', weights: defaults.weights } },
    selected: { Presets: 'Star', Palettes: null },
  },
  {
    what: 'the Mint palette',
    click: ['.inspector .look-presets[aria-label="Palettes"] .look-chip', 'Mint'],
    look: { options: { arms: 5 }, colors: { body: '#98e2c6', caps: '#f7f7f2', weights: '#5c6b73' } },
    selected: { Presets: 'Star', Palettes: 'Mint' },
  },
  {
    what: 'one more arm',
    click: ['.inspector button[aria-label="More: Arms"]'],
    look: { options: { arms: 6 }, colors: { body: '#98e2c6' } },
    selected: { Presets: null, Palettes: 'Mint' },
  },
  {
    what: 'the original preset',
    click: ['.inspector .look-presets[aria-label="Presets"] .look-chip', 'Original'],
    look: { options: { arms: 3 }, colors: { body: '#98e2c6' } },
    selected: { Presets: 'Original', Palettes: 'Mint' },
  },
  {
    what: 'the original palette',
    click: ['.inspector .look-presets[aria-label="Palettes"] .look-chip', 'Original'],
    look: { options: { arms: 3 }, colors: defaults },
    selected: { Presets: 'Original', Palettes: 'Original' },
  },
];

test('each choice in the inspector changes the toy in the engine and shows as selected', async () => {
  for (const step of steps) {
    await click(app, ...step.click);
    await waitForLook(
      (current) =>
        Object.entries(step.look.options).every(([id, value]) => current.options[id] === value) &&
        Object.entries(step.look.colors).every(([id, value]) => current.colors[id] === value),
      `${step.what} in the engine's state`,
    );
    for (const [group, label] of Object.entries(step.selected)) {
      await waitFor(async () => (await checkedChip(group)) === label, {
        what: `${group} to select ${label ?? 'nothing'} after ${step.what}`,
      });
    }
  }
});
