// The look controls, pack images and download list in Debian's Chromium, on a gallery page of the
// test build only (built beside the test results, never into dist/), under the page's policy, fed
// by a recorded session through the real client object and page connection. Every control is
// photographed in each layout, enabled and disabled, into test-results/controls/.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { buildGalleries, readFixture, resultsFolder, startBrowser } from './support/harness.mjs';

const shotsRoot = await resultsFolder('controls');
const session = await readFixture('gallery-session.json');

const specimens = [
  'look-presets-style',
  'color-slots',
  'color-slots-reset',
  'option-stepper',
  'option-segmented',
  'option-dropdown',
  'option-range',
  'range-single',
  'toggle-sound',
  'toggle-labelled',
  'icon-buttons',
  'pack-images',
  'download-activity',
];

let browser;
let page;

before(async () => {
  browser = await startBrowser(await buildGalleries('controls'));
  ({ page } = await browser.openPage('gallery.html?gallery=controls', {
    answers: session,
    ready: '.controls-gallery[data-version="3"]',
  }));
});

after(async () => {
  await browser?.close();
});

const specimen = (name) => page.locator(`[data-specimen="${name}"]`);
const shoot = (name, state) => specimen(name).screenshot({ path: path.join(shotsRoot, `${name}-${state}.png`) });
const bridgeCalls = (command) =>
  page.evaluate((name) => window.__bridgeCalls.filter((call) => call[1] === name).map((call) => call[2]), command);
const setDisabled = async (on) => {
  const toggle = page.getByRole('switch', { name: 'Disable every control' });
  if ((await toggle.isChecked()) !== on) await toggle.click();
  await page.waitForSelector(`.controls-gallery[data-disabled="${on}"]`);
};
// Every control of the specimens that can be disabled (the download list cannot), and whether it is.
const controlStates = () =>
  page.$$eval('[data-specimen]:not([data-specimen="download-activity"]) :is(button, input, select)', (controls) =>
    controls.map((control) => `${control.getAttribute('aria-label') ?? control.textContent}: ${control.disabled}`),
  );

describe('controls gallery', { timeout: 180_000 }, () => {
  it('lays each option out by its kind and number of choices', async () => {
    const columns = await specimen('option-segmented').locator('.segmented').evaluateAll((rows) =>
      rows.map((row) => getComputedStyle(row).gridTemplateColumns.split(' ').length),
    );
    assert.deepEqual(columns, [2, 3, 4]);
    assert.equal(await specimen('option-dropdown').locator('select option').count(), 6);
    assert.equal(await specimen('option-stepper').locator('.stepper output').textContent(), '1');
    assert.equal(await specimen('option-range').locator('input[type=range]').count(), 3);
    const fills = await specimen('option-range')
      .locator('input[type=range]')
      .evaluateAll((sliders) => sliders.map((slider) => slider.style.getPropertyValue('--range-fill')));
    assert.deepEqual(fills, ['35%', '40%', '0%']);
  });

  it('photographs every control enabled, then disabled, with a palette open', async () => {
    await setDisabled(false);
    await specimen('color-slots').getByRole('button', { name: 'Keys color' }).click();
    await specimen('look-presets-style').locator('.look-image img').first().waitFor();
    for (const name of specimens) await shoot(name, 'enabled');

    await setDisabled(true);
    const states = await controlStates();
    assert.ok(states.length > 60, `${states.length} controls`);
    assert.deepEqual(states.filter((state) => !state.endsWith(': true')), []);
    for (const name of specimens) await shoot(name, 'disabled');
    await setDisabled(false);
  });

  it('sends what the controls report as engine commands through the connection', async () => {
    await setDisabled(false);
    const before = (await bridgeCalls('engine_command')).length;
    const slots = specimen('color-slots');
    if ((await slots.locator('.palette').count()) === 0) await slots.getByRole('button', { name: 'Keys color' }).click();
    await slots.getByRole('button', { name: '#2e5bd6' }).click();
    await specimen('option-stepper').getByRole('button', { name: 'More: Detents' }).click();
    await specimen('option-dropdown').locator('select').selectOption('stars');
    await specimen('look-presets-style').getByRole('radio', { name: 'Panic key' }).click();
    const sent = (await bridgeCalls('engine_command')).slice(before).map((args) => args.command);
    assert.deepEqual(sent, [
      { kind: 'colors', id: '7', colors: { keys: '#2e5bd6' } },
      { kind: 'options', id: '8', options: { detents: 2 } },
      { kind: 'options', id: '8', options: { pattern: 'stars' } },
      { kind: 'preset', id: '7', options: { keys: 1, feel: 'clicky' }, colors: {} },
    ]);
    // Applied at once: the swatch is pressed and the stepper moved before any new snapshot.
    assert.equal(await slots.getByRole('button', { name: '#2e5bd6' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await specimen('option-stepper').locator('.stepper output').textContent(), '2');
  });

  it('asks once for a pack image shown in two places, and cancels a download by its id', async () => {
    assert.deepEqual(await bridgeCalls('content_image'), [{ name: 'macro-pad.png' }]);
    const shown = await page.$$eval('img', (images) => images.filter((img) => img.src.startsWith('data:')).length);
    assert.ok(shown >= 2);
    await specimen('download-activity').getByRole('button', { name: 'Cancel download for Orbit' }).click();
    assert.deepEqual(await bridgeCalls('content_cancel'), [{ id: 'orbit' }]);
    assert.deepEqual(
      await specimen('download-activity').getByRole('status').allTextContents(),
      ['Downloading 13%', 'Download failed', 'Downloading 100%'],
    );
  });

  it('holds a dragged slider against incoming snapshots and takes the latest on release', async () => {
    const speed = specimen('option-range').getByRole('slider', { name: 'Speed' });
    await speed.scrollIntoViewIfNeeded();
    const box = await speed.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.35, y);
    await page.mouse.down();
    // The pointer may wander off the slider while it is held; the slider keeps it.
    await page.mouse.move(box.x + box.width * 0.7, y + 120, { steps: 4 });
    const dragged = await speed.inputValue();
    assert.notEqual(dragged, '35');

    const pushSpeed = (version, value) =>
      page.evaluate(
        ([snapshot, v, speedValue]) => {
          const toys = snapshot.state.toys.map((toy) =>
            toy.id !== '8'
              ? toy
              : { ...toy, options: toy.options.map((o) => (o.id === 'speed' ? { ...o, value: speedValue } : o)) },
          );
          window.__bridgeEmit('engine:snapshot', { ...snapshot, version: v, state: { ...snapshot.state, toys } });
        },
        [session.engine_snapshot, version, value],
      );
    await pushSpeed(10, 20);
    await page.waitForSelector('.controls-gallery[data-version="10"]');
    assert.equal(await speed.inputValue(), dragged);
    await page.mouse.up();
    await page.waitForFunction(
      () => document.querySelector('[data-specimen="option-range"] input[type=range]').value === '20',
    );
    assert.equal(await speed.evaluate((slider) => slider.style.getPropertyValue('--range-fill')), '20%');
  });

  it('applies the last custom colour when the palette is closed right after it', async () => {
    const slots = specimen('color-slots-reset');
    await slots.getByRole('button', { name: 'Glow color' }).click();
    const before = (await bridgeCalls('engine_command')).length;
    const custom = slots.getByLabel('Custom color');
    await custom.focus();
    // Two picks within one task: the second waits for its turn when the palette closes.
    await custom.evaluate((input) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const color of ['#101010', '#202020']) {
        setValue.call(input, color);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    await slots.getByRole('button', { name: 'Glow color' }).click();
    assert.equal(await slots.locator('.palette').count(), 0);
    const sent = (await bridgeCalls('engine_command')).slice(before).map((args) => args.command.colors);
    assert.deepEqual(sent, [{ glow: '#101010' }, { glow: '#202020' }]);
  });

  it('still shows every control after the engine sends a malformed toy', async () => {
    await page.evaluate((snapshot) => {
      const [clicker, dials] = snapshot.state.toys;
      const broken = { ...clicker, colors: null, options: 'none', presets: {}, actions: 3, rotation: [1] };
      const halfBroken = { ...dials, options: [null, { id: 'speed', kind: 'range', value: 'fast' }, dials.options[3]] };
      window.__bridgeEmit('engine:snapshot', {
        ...snapshot,
        version: 11,
        state: { ...snapshot.state, toys: [broken, halfBroken] },
      });
    }, session.engine_snapshot);
    await page.waitForSelector('.controls-gallery[data-version="11"]');
    assert.deepEqual(await specimen('look-presets-style').getByRole('radio').allTextContents(), ['Original']);
    assert.equal(await specimen('color-slots').locator('.color-slot').count(), 0);
    assert.equal(await specimen('option-stepper').locator('.stepper output').textContent(), '1');
    assert.equal(await specimen('option-range').locator('input[type=range]').count(), 0);
    await shoot('look-presets-style', 'malformed-toy');
  });

  it('raises no policy violation and no script error', async () => {
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    assert.deepEqual(browser.consoleErrors, []);
  });
});
