// The collection side of the toy box in Debian's Chromium: library cards in every download state,
// the design grid and the desk list, each empty and filled, at the window's opening size (1360x900)
// and at its minimum (880x650), on a gallery page of the test build only, fed by a scripted session
// through the real client object and page connection. Also the floating layer: the settings sheet's
// size and the toast above the sheet's backdrop. Screenshots go to test-results/collection/.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { buildGalleries, resultsFolder, startBrowser, webRoot } from './support/harness.mjs';

const shotsRoot = await resultsFolder('collection');

const pngDataUrl = async (file) =>
  `data:image/png;base64,${(await readFile(path.join(webRoot, 'src/images', file))).toString('base64')}`;
const [knobPicture, starPicture, macroPadPicture, megaPicture] = await Promise.all(
  ['knob/preview.png', 'spinner/star.png', 'clicker/macro-pad.png', 'popit/mega.png'].map(pngDataUrl),
);

// A catalogue toy that passes the page's downloadable-toy rule.
const digest = (n) => String(n).padStart(64, 'a');
const catalogueToy = (id, family, name, phase, { image = `pack:${id}.png`, progress = 0, subtitle } = {}) => ({
  id,
  behavior: family,
  family,
  name,
  subtitle: subtitle ?? `A ${name.toLowerCase()} to play with`,
  description: `${name}.`,
  version: 1,
  files: {
    model: { path: `files/${digest(id.length)}.glb`, sha256: digest(id.length), bytes: 1000 },
    preview: { path: `files/${digest(id.length + 100)}.png`, sha256: digest(id.length + 100), bytes: 1000 },
    presets: {},
  },
  image,
  presetImages: {},
  bytes: 2000,
  installed: phase === 'installed',
  supported: phase !== 'update',
  progress,
  phase,
});
const catalogue = [
  catalogueToy('shuriken-spinner', 'spinners', 'Shuriken Spinner', 'downloading', { progress: 0.4 }),
  catalogueToy('rotary-dial', 'dials', 'Rotary Dial', 'error', { image: '' }),
  catalogueToy('button-switch', 'toggles', 'Button Switch', 'installed'),
  catalogueToy('slider', 'sliders', 'Slider', 'available', {
    subtitle: 'A long slide with a magnetic middle and a subtitle far longer than one card line',
  }),
  catalogueToy('beach-ball', 'balls', 'Beach Ball', 'installed'),
  catalogueToy('tennis-ball', 'balls', 'Tennis Ball', 'verifying', { progress: 1 }),
  catalogueToy('cricket-ball', 'balls', 'Cricket Ball', 'error'),
  catalogueToy('d20', 'dice', 'D20', 'update', { image: '' }),
];

const option = (id, label, kind, value, defaultValue, extra = {}) => ({ id, label, kind, value, default: defaultValue, ...extra });
const slot = (id, value, defaultValue) => ({ id, label: id, value, default: defaultValue });
const deskToy = (id, type, extra = {}) => ({
  id,
  type,
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  colors: [],
  options: [],
  ...extra,
});
const deskToys = [
  deskToy('1', 'spinner', { options: [option('speed', 'Speed', 'range', 1.5, 1, { unit: 'x' })] }),
  deskToy('2', 'knob', { sound: false }),
  deskToy('3', 'spinner'),
  deskToy('4', 'clicker', {
    scale: 1.25,
    rotation: [0, 0.38268343, 0, 0.92387953],
    colors: [slot('keys', '#2e5bd6', '#ffffff'), slot('case', '#ff6b35', '#1f1f1f'), slot('glow', '#f7d046', '#ffffff')],
    options: [option('keys', 'Keys', 'count', 4, 1), option('feel', 'Feel', 'choice', 'clicky', 'soft', { choices: [{ id: 'soft', label: 'Soft' }, { id: 'clicky', label: 'Clicky' }] })],
  }),
  deskToy('5', 'retired-toy', { hidden: true }),
  deskToy('6', 'popit', { sound: false, hidden: true }),
  // A downloaded toy whose picture the library does not (yet) hold: no thumbnail, no image.
  deskToy('7', 'slider'),
];
const design = (id, name, type, image) => ({
  id,
  name,
  type,
  scale: 1,
  look: { options: {}, colors: { keys: '#2e5bd6' }, rotation: [0, 0, 0, 1] },
  summary: ['custom colors'],
  ...(image ? { image } : {}),
});
const designs = [
  design('00000000000000a1', 'Blue macro pad', 'clicker', macroPadPicture),
  design('00000000000000a2', 'Night knob', 'knob'),
  design('00000000000000a3', 'Mega pop', 'popit', megaPicture),
  design('00000000000000a4', 'Old favourite from a toy that left', 'retired-toy'),
];
const snapshot = {
  version: 4,
  status: 'ready',
  error: null,
  errorDetail: null,
  state: { toys: deskToys, master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: true },
  content: { status: 'ready', error: null, toys: catalogue },
  telemetry: { consent: 'granted', ask: false },
  update: { phase: 'idle', supported: true },
  appVersion: '0.3.5',
  welcome: false,
};
const session = {
  engine_snapshot: snapshot,
  engine_thumbnails: { 1: starPicture, 4: macroPadPicture },
  designs_list: designs,
  content_image: knobPicture,
};

const sizes = [
  { width: 1360, height: 900 },
  { width: 880, height: 650 },
];

let browser;

before(async () => {
  browser = await startBrowser(await buildGalleries('collection'));
});

after(async () => {
  await browser?.close();
});

// The toy library answers null for the slider's picture: it has not verified that image.
function refuseSliderPicture() {
  const bridge = window.__TUMBLORA_BRIDGE__;
  const invoke = bridge.invoke.bind(bridge);
  bridge.invoke = (command, args) =>
    command === 'content_image' && args?.name === 'slider.png' ? Promise.resolve(null) : invoke(command, args);
}

async function openScene(view, size) {
  const { page } = await browser.openPage(`gallery.html?gallery=collection&scene=${view}`, {
    answers: session,
    size,
    scripts: [refuseSliderPicture],
    ready: '.collection-gallery[data-version="4"]',
  });
  return page;
}

const shoot = (page, name, { width, height }) => page.screenshot({ path: path.join(shotsRoot, `${name}-${width}x${height}.png`) });
// Waits until every picture that has a source has loaded.
const picturesLoaded = (page) =>
  page.waitForFunction(() => [...document.images].every((image) => image.complete && image.naturalWidth > 0));
const boxes = (page, selector) =>
  page.$$eval(selector, (elements) =>
    elements.map((element) => {
      const box = element.getBoundingClientRect();
      return { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };
    }),
  );
// Emits a snapshot with an empty desk, as the engine's next state would.
const emptyTheDesk = (page) =>
  page.evaluate((held) => {
    window.__bridgeEmit('engine:snapshot', { ...held, version: 5, state: { ...held.state, toys: [], canUndo: false } });
  }, snapshot);

describe('collection side', { timeout: 240_000 }, () => {
  for (const size of sizes) {
    const narrow = size.width < 1100;

    it(`library cards in every download state at ${size.width}x${size.height}`, async () => {
      const page = await openScene('library', size);
      await picturesLoaded(page);
      const cards = page.locator('.toy-grid .toy-card');
      assert.deepEqual(await cards.evaluateAll((all) => all.map((card) => card.getAttribute('aria-label'))), [
        'Select Spinner',
        'Select Clicker',
        'Select Knob',
        'Select Rotary Dial',
        'Select Toggle',
        'Select Slider',
        'Select Pop-it',
        'Select Balls',
        'Select Dice',
      ]);
      const lines = await cards.evaluateAll((all) =>
        all.map((card) => [card.querySelector('.model-count')?.textContent ?? '', card.querySelector('.toy-source')?.textContent ?? '']),
      );
      assert.deepEqual(lines, [
        ['2 models', 'Shuriken Spinner · Downloading'],
        ['', ''],
        ['', ''],
        ['', 'Rotary Dial · Download failed'],
        ['2 models', ''],
        ['', ''],
        ['', ''],
        ['3 models', 'Tennis Ball · Downloading'],
        ['', 'Needs a newer Tumblora'],
      ]);
      assert.deepEqual(await page.locator('.preview-placeholder').allTextContents(), ['Preview unavailable', 'Preview unavailable']);

      // The inspector column narrows at the breakpoint; the grid fits as many 190px columns as it can.
      const [inspector] = await boxes(page, '.gallery-inspector');
      assert.equal(inspector.width, narrow ? 340 : 400);
      const columns = await page.$eval('.toy-grid', (grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
      assert.equal(columns, narrow ? 2 : 4);
      // Every card of a row has one height whatever it shows, and its picture area is 96px high.
      const cardBoxes = await boxes(page, '.toy-grid .toy-card');
      for (let row = 0; row < cardBoxes.length; row += columns) {
        const heights = new Set(cardBoxes.slice(row, row + columns).map((box) => box.height));
        assert.equal(heights.size, 1, `row ${row / columns} heights ${[...heights]}`);
      }
      assert.deepEqual(new Set((await boxes(page, '.toy-card-image')).map((box) => box.height)), new Set([96]));
      // The long subtitle stays on one line, cut with an ellipsis.
      const hint = await page.$eval('[aria-label="Select Slider"] .toy-card-hint', (line) => [line.scrollWidth > line.clientWidth, getComputedStyle(line).textOverflow]);
      assert.deepEqual(hint, [true, 'ellipsis']);
      // The badge sits 12px from the bottom-right corner, and the download line ends before it.
      const [badge] = await boxes(page, '[aria-label="Select Spinner"] .model-count');
      const [spinnerCard] = await boxes(page, '[aria-label="Select Spinner"]');
      const sourceText = await page.$eval('[aria-label="Select Spinner"] .toy-source', (line) => {
        const range = document.createRange();
        range.selectNodeContents(line);
        return [...range.getClientRects()].map((r) => Math.round(r.right));
      });
      assert.ok(Math.max(...sourceText) <= badge.x, `download line ends at ${sourceText}, badge at ${badge.x}`);
      // (Boxes are rounded to whole pixels; a card may be half a pixel wide.)
      assert.ok(Math.abs(spinnerCard.x + spinnerCard.width - (badge.x + badge.width) - 12) <= 1);
      assert.ok(Math.abs(spinnerCard.y + spinnerCard.height - (badge.y + badge.height) - 12) <= 1);

      await shoot(page, 'library', size);
      // Hovering the last family with a model count scrolls it into view in the small window.
      await page.getByRole('button', { name: 'Select Balls' }).hover();
      await shoot(page, 'library-hover', size);
      await page.close();
    });

    it(`design grid filled and empty at ${size.width}x${size.height}`, async () => {
      const page = await openScene('designs', size);
      await picturesLoaded(page);
      assert.equal(await page.locator('.workspace.solo').count(), 0);
      assert.deepEqual(await page.locator('.toy-grid[aria-label="Your designs"] .toy-card-hint').allTextContents(), [
        'Clicker',
        'Knob',
        'Pop-it',
        'Unavailable toy',
      ]);
      assert.deepEqual(await page.locator('.toy-card.selected').getAttribute('aria-label'), 'Select design Blue macro pad');
      assert.deepEqual(await page.locator('.preview-placeholder').allTextContents(), ['No preview']);
      await shoot(page, 'designs', size);

      await page.evaluate(() => window.__bridgeEmit('designs:changed', []));
      await page.waitForSelector('.workspace.solo .empty-state');
      // One column, the empty state centred in the collection.
      assert.equal(await page.locator('.gallery-inspector').count(), 0);
      const [scroll] = await boxes(page, '.collection-scroll');
      const [empty] = await boxes(page, '.empty-state');
      assert.ok(Math.abs(scroll.x + scroll.width / 2 - (empty.x + empty.width / 2)) <= 1, JSON.stringify({ scroll, empty }));
      assert.equal(await page.$eval('.empty-state', (state) => getComputedStyle(state).textAlign), 'center');
      await shoot(page, 'designs-empty', size);
      await page.close();
    });

    it(`desk list filled and empty at ${size.width}x${size.height}`, async () => {
      const page = await openScene('desktop', size);
      await picturesLoaded(page);
      const rows = page.locator('.desktop-row');
      assert.deepEqual(await rows.evaluateAll((all) => all.map((row) => row.getAttribute('aria-label'))), [
        'Edit Spinner 1',
        'Edit Knob 1',
        'Edit Spinner 2',
        'Edit Clicker 1',
        'Edit retired-toy 1',
        'Edit Pop-it 1',
        'Edit Slider 1',
      ]);
      assert.deepEqual(await page.locator('.desktop-row-copy > span').allTextContents(), [
        '1.5x speed',
        'As it comes',
        'As it comes',
        '4 keys · clicky · turned · 125% size',
        'hidden',
        'hidden',
        'As it comes',
      ]);
      assert.deepEqual(
        await rows.evaluateAll((all) => all.map((row) => [...row.querySelectorAll(':scope > svg')].map((icon) => icon.getAttribute('aria-label')).join(' '))),
        ['', 'Muted', '', '', 'Hidden', 'Muted Hidden', ''],
      );
      assert.equal(await page.locator('.row-swatches i').count(), 3);
      // Every row's text starts at one place: with a picture, the placeholder, or neither.
      assert.equal(await rows.nth(6).locator('img, .desktop-preview-placeholder').count(), 0);
      assert.equal(new Set((await boxes(page, '.desktop-row-copy')).map((box) => box.x)).size, 1);
      // Pictures and placeholders share one box; rows keep the picture column at 84px.
      assert.deepEqual(new Set((await boxes(page, '.desktop-row > img, .desktop-preview-placeholder')).map((b) => `${b.width}x${b.height}`)), new Set(['84x56']));
      // The toolbar sits at the right end of the collection.
      const [toolbar] = await boxes(page, '.desk-toolbar');
      const [lastButton] = (await boxes(page, '.desk-toolbar .button')).slice(-1);
      assert.ok(Math.abs(toolbar.x + toolbar.width - (lastButton.x + lastButton.width)) <= 1);
      await rows.nth(2).hover();
      await shoot(page, 'desktop', size);

      await emptyTheDesk(page);
      await page.waitForSelector('.workspace.solo .empty-state h2:text("A little quiet here.")');
      await picturesLoaded(page);
      const [scroll] = await boxes(page, '.collection-scroll');
      const [empty] = await boxes(page, '.empty-state');
      assert.ok(Math.abs(scroll.x + scroll.width / 2 - (empty.x + empty.width / 2)) <= 1);
      assert.ok(empty.y >= scroll.y, 'the empty state starts inside the scroll area');
      await shoot(page, 'desktop-empty', size);
      await page.close();
    });
  }

  it('switches the inspector column between 1100 and 1101 pixels of width', async () => {
    const page = await openScene('library', { width: 1101, height: 700 });
    assert.equal((await boxes(page, '.gallery-inspector'))[0].width, 400);
    await page.setViewportSize({ width: 1100, height: 700 });
    assert.equal((await boxes(page, '.gallery-inspector'))[0].width, 340);
    await page.close();
  });

  for (const size of sizes) {
    it(`keeps the toast above the settings sheet's backdrop at ${size.width}x${size.height}`, async () => {
      const page = await openScene('desktop', size);
      await page.evaluate(() => {
        const layer = document.createElement('div');
        layer.innerHTML = `
          <div class="sheet-backdrop">
            <section class="settings-sheet" role="dialog" aria-label="Settings" tabindex="-1">
              <nav class="settings-nav"><h2>Settings</h2>
                <div role="tablist" aria-orientation="vertical" aria-label="Settings sections">
                  <button type="button" role="tab" class="settings-tab" aria-selected="false">General</button>
                  <button type="button" role="tab" class="settings-tab" aria-selected="true">Help</button>
                </div></nav>
              <div class="settings-panel" role="tabpanel"><h3 class="settings-title">Help</h3>
                <div class="settings-group"><h4>Something not working?</h4>
                  <p class="sheet-note">Copy the details and paste them in an email.</p>
                  <div class="sheet-actions"><button type="button" class="button secondary">Copy details</button><button type="button" class="button quiet">Open logs</button></div></div>
                <form class="settings-group support-form"><h4>Send a message</h4><input type="email" placeholder="Your email"><textarea rows="4" placeholder="What happened?"></textarea></form>
              </div>
              <button type="button" class="icon-button sheet-close" aria-label="Close">✕</button>
            </section>
          </div>
          <div class="toast" role="status"><span>Details copied. Paste them in an email to support@example.com. ${'And a much longer tail that must wrap. '.repeat(4)}</span>
            <button type="button" class="icon-button" aria-label="Dismiss notification">✕</button></div>`;
        document.body.append(layer);
      });
      await page.evaluate(() => document.fonts.ready);
      const [sheet] = await boxes(page, '.settings-sheet');
      assert.equal(sheet.height, 520);
      assert.equal(sheet.width, 760);
      assert.equal(sheet.x, (size.width - 760) / 2);
      assert.equal(sheet.y, (size.height - 520) / 2);
      // The toast's close button is what the pointer reaches there, not the backdrop, and a click lands.
      const [close] = await boxes(page, '.toast .icon-button');
      const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.toast') !== null, [close.x + 13, close.y + 13]);
      assert.ok(hit, 'the toast lies above the backdrop');
      await page.getByRole('button', { name: 'Dismiss notification' }).click({ trial: true });
      // A long notice wraps only at 80% of the window's width.
      const [toast] = await boxes(page, '.toast');
      assert.ok(Math.abs(toast.width - size.width * 0.8) <= 1, `toast ${toast.width} wide`);
      await shoot(page, 'sheet-with-toast', size);
      if (size.width === 880) {
        // Below the main window's minimum, at 640px, the sheet stacks its navigation above its panel.
        await page.setViewportSize({ width: 640, height: size.height });
        const [stacked] = await boxes(page, '.settings-sheet');
        const [nav] = await boxes(page, '.settings-nav');
        const [panel] = await boxes(page, '.settings-panel');
        assert.equal(nav.width, stacked.width - 2);
        assert.ok(panel.y >= nav.y + nav.height, 'the panel lies under the navigation');
        const tabs = await boxes(page, '.settings-tab');
        assert.equal(tabs[0].y, tabs[1].y, 'the tabs share a row');
        await shoot(page, 'sheet-stacked', { width: 640, height: size.height });
      }
      await page.close();
    });
  }

  it('raises no policy violation and no script error', async () => {
    assert.deepEqual(browser.consoleErrors, []);
  });
});
