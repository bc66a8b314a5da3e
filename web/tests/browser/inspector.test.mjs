// The toy inspector in Debian's Chromium, on an inspector gallery page of the test build only
// (built beside the test results, never into dist/), under the page's policy, fed by a recorded
// session through the real client object, page connection and preview session. Each situation is
// photographed in a wide and a small window into test-results/inspector/.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { buildGalleries, readFixture, resultsFolder, startBrowser } from './support/harness.mjs';

const shotsRoot = await resultsFolder('inspector');
const session = await readFixture('inspector-session.json');
const windows = [
  { width: 1360, height: 900 },
  { width: 880, height: 650 },
];
const designId = '0123456789abcdef';

// Notes the time of every bridge call, beside the recorded bridge's own log.
function timeBridgeCalls() {
  window.__callTimes = [];
  const bridge = window.__TUMBLORA_BRIDGE__;
  const invoke = bridge.invoke;
  bridge.invoke = (command, args) => {
    window.__callTimes.push({ command, args: JSON.parse(JSON.stringify(args)), at: performance.now() });
    return invoke(command, args);
  };
}

let browser;
let page;
let version = session.engine_snapshot.version;

before(async () => {
  browser = await startBrowser(await buildGalleries('inspector'));
  ({ page } = await browser.openPage('gallery.html?gallery=inspector', {
    answers: session,
    size: windows[0],
    scripts: [timeBridgeCalls],
    ready: `.inspector-gallery[data-version="${version}"]`,
  }));
});

after(async () => {
  await browser?.close();
});

const inspector = () => page.getByRole('complementary', { name: 'Toy controls' });
const calls = (command) =>
  page.evaluate((name) => window.__callTimes.filter((call) => call.command === name), command);
const show = async (scene) => {
  await page.getByRole('navigation', { name: 'Scenes' }).locator('button').nth(sceneIndex[scene]).click();
  await page.waitForSelector(`.inspector-gallery[data-scene="${scene}"]`);
};
const sceneIndex = Object.fromEntries(
  ['built-in', 'preview', 'not-downloaded', 'downloading', 'failed', 'needs-update', 'installed', 'placed', 'design'].map(
    (scene, index) => [scene, index],
  ),
);
// Pushes the recorded snapshot again with a higher version and the given status.
const pushStatus = async (status) => {
  version += 1;
  await page.evaluate(
    ([snapshot, nextVersion, nextStatus]) =>
      window.__bridgeEmit('engine:snapshot', { ...snapshot, version: nextVersion, status: nextStatus }),
    [session.engine_snapshot, version, status],
  );
  await page.waitForSelector(`.inspector-gallery[data-version="${version}"]`);
};
const shoot = async (name) => {
  const size = page.viewportSize();
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await inspector().screenshot({ path: path.join(shotsRoot, `${name}-${size.width}x${size.height}.png`) });
};
const sectionTitles = () => inspector().locator('.inspector-controls h3').allTextContents();
const mainButton = () => inspector().locator('.inspector-bottom .button.primary');
// The inspector's controls that are not disabled, by their accessible name or text.
const enabledControls = () =>
  inspector()
    .locator(':is(button, input, select):not(:disabled)')
    .evaluateAll((controls) => controls.map((c) => c.getAttribute('aria-label') ?? c.textContent));

describe('toy inspector', { timeout: 240_000 }, () => {
  for (const size of windows) {
    it(`shows each situation at ${size.width}x${size.height}`, async () => {
      await page.setViewportSize(size);

      await show('built-in');
      assert.deepEqual(await sectionTitles(), ['Size', 'Sound']);
      assert.equal(await mainButton().textContent(), 'Add to Desktop');
      assert.deepEqual(await inspector().getByRole('group', { name: 'Models' }).locator('strong').allTextContents(), [
        'Knob',
        'Brass Knob',
        'Orbit Knob',
        'Gear Knob',
      ]);
      const stage = await inspector().locator('.inspector-preview').boundingBox();
      assert.equal(stage.height, size.height <= 760 ? 150 : Math.min(300, Math.max(220, size.height * 0.34)));
      await shoot('built-in');

      await show('preview');
      await inspector().locator('.look-image img').first().waitFor();
      assert.deepEqual(await sectionTitles(), ['Presets', 'Colors', 'Layout', 'Feel', 'Your looks', 'Size', 'Sound']);
      await inspector().getByRole('button', { name: 'Body color' }).click();
      await shoot('preview');
      await inspector().getByRole('button', { name: 'Body color' }).click();

      await show('not-downloaded');
      assert.deepEqual(await sectionTitles(), []);
      assert.equal(await mainButton().textContent(), 'Download & Add');
      assert.equal(await inspector().locator('.download-feedback').count(), 0);
      await shoot('not-downloaded');

      await show('downloading');
      assert.equal(await inspector().getByRole('status').first().textContent(), 'Downloading 42%');
      assert.equal(await inspector().locator('#pack-progress').evaluate((bar) => bar.value), 0.42);
      assert.equal(await mainButton().textContent(), 'Downloading…');
      assert.equal(await mainButton().isDisabled(), true);
      await shoot('downloading');

      await show('failed');
      assert.equal(
        await inspector().getByRole('alert').textContent(),
        "Couldn't download this toy. Check your connection and try again.",
      );
      assert.equal(await mainButton().textContent(), 'Download & Add');
      assert.equal(await mainButton().isEnabled(), true);
      await shoot('failed');

      await show('needs-update');
      assert.equal(
        await inspector().locator('.download-feedback').textContent(),
        'This toy needs a newer version of Tumblora.',
      );
      assert.equal(await mainButton().textContent(), 'Update Tumblora');
      assert.equal(await inspector().locator('.preview-placeholder').textContent(), 'Preview unavailable');
      await shoot('needs-update');

      await show('installed');
      assert.equal(await inspector().locator('.delete-download').textContent(), 'Delete download');
      await shoot('installed');

      await show('placed');
      assert.deepEqual(await sectionTitles(), ['Presets', 'Colors', 'Layout', 'Feel', 'Size', 'Sound']);
      assert.equal(await inspector().locator('.inspector-bottom').count(), 0);
      assert.equal(await inspector().getByRole('button', { name: 'Straighten' }).count(), 1);
      await shoot('placed');
      await inspector().locator('.inspector-scroll').evaluate((area) => area.scrollTo(0, area.scrollHeight));
      await shoot('placed-scrolled');
      await inspector().locator('.inspector-scroll').evaluate((area) => area.scrollTo(0, 0));

      await show('design');
      assert.equal(await inspector().getByRole('heading', { level: 2 }).textContent(), 'Blue macro pad');
      await shoot('design');
    });
  }

  it('turns every control off while the engine is not ready, but Cancel Download and Update Tumblora', async () => {
    await page.setViewportSize(windows[0]);
    await show('placed');
    await inspector().getByRole('button', { name: 'Keys color' }).click();
    await pushStatus('starting');
    const allowed = {
      downloading: ['Cancel Download'],
      'needs-update': ['Update Tumblora'],
    };
    try {
      // The open palette first, before another scene closes it.
      assert.equal(await inspector().locator('.palette-swatch:disabled').count(), 16);
      await shoot('placed-not-ready');
      for (const scene of Object.keys(sceneIndex)) {
        await show(scene);
        // The model picker chooses what to show; it does not talk to the engine.
        const enabled = (await enabledControls()).filter((name) => !/Knob|Dial/.test(name));
        assert.deepEqual(enabled, allowed[scene] ?? [], scene);
        if (scene === 'installed') await shoot('installed-not-ready');
      }
    } finally {
      await pushStatus('ready');
    }
  });

  it('saves an edited open design once, 300 ms after its last change, at the design size', async () => {
    await show('design');
    await inspector().getByRole('radiogroup', { name: 'Presets' }).waitFor();
    await page.waitForTimeout(400);
    assert.deepEqual(await calls('designs_update'), [], 'an opened design is not saved before an edit');

    await inspector().getByRole('button', { name: 'Body color' }).click();
    // Three colours within a burst far shorter than the delay.
    await page.evaluate(async () => {
      for (const color of ['#e63946', '#2a9d8f', '#7b5cff']) {
        document.querySelector(`.palette-swatch[aria-label="${color}"]`).click();
        await new Promise((resolve) => setTimeout(resolve, 40));
      }
    });
    await page.waitForTimeout(900);
    const colorCommands = (await calls('engine_command')).filter((call) => call.args.command.kind === 'colors');
    const updates = await calls('designs_update');
    assert.deepEqual(
      colorCommands.slice(-3).map((call) => call.args.command),
      ['#e63946', '#2a9d8f', '#7b5cff'].map((body) => ({ kind: 'colors', id: '50', colors: { body } })),
    );
    assert.deepEqual(
      updates.map((call) => call.args),
      [{ id: designId, toyId: '50', scale: 1.4 }],
    );
    const delay = updates[0].at - colorCommands.at(-1).at;
    assert.ok(delay >= 295 && delay < 800, `saved ${delay} ms after the last change`);
    await shoot('design-edited');
  });

  it('sends a placed toy to designs_save and keeps the form open with the refusal', async () => {
    await show('placed');
    await inspector().getByRole('button', { name: 'Save as Design' }).click();
    const field = inspector().getByRole('textbox', { name: 'Design name' });
    assert.equal(await field.inputValue(), 'My Clicker');
    await field.fill('Turned clicker');
    await inspector().getByRole('button', { name: 'Save Design' }).click();
    await page.getByRole('alert').filter({ hasText: 'designs' }).waitFor();
    assert.deepEqual(
      (await calls('designs_save')).map((call) => call.args),
      [{ toyId: '7', name: 'Turned clicker' }],
    );
    assert.equal(await page.locator('.gallery-notice').textContent(), 'You can keep up to 64 designs. Delete one first.');
    assert.equal(await field.inputValue(), 'Turned clicker');
    assert.equal(await inspector().getByRole('button', { name: 'Save Design' }).isEnabled(), true);
    await shoot('save-refused');
  });

  it('shows a malformed placed toy with the defaults', async () => {
    version += 1;
    await page.evaluate(
      ([snapshot, nextVersion]) => {
        const broken = { id: '7', type: 'clicker', scale: 'big', colors: null, options: 'none', presets: {}, actions: 3, rotation: [1] };
        window.__bridgeEmit('engine:snapshot', {
          ...snapshot,
          version: nextVersion,
          state: { ...snapshot.state, toys: [broken] },
        });
      },
      [session.engine_snapshot, version],
    );
    await page.waitForSelector(`.inspector-gallery[data-version="${version}"]`);
    await show('placed');
    assert.deepEqual(await sectionTitles(), ['Size', 'Sound']);
    assert.equal(await inspector().getByRole('slider', { name: 'Size' }).inputValue(), '100');
    assert.equal(await inspector().getByRole('button', { name: 'Hide' }).count(), 1);
    await shoot('placed-malformed');
  });

  it('raises no policy violation and no script error', async () => {
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    assert.deepEqual(browser.consoleErrors, []);
  });
});
