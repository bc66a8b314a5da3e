// The page's style sheet in Debian's Chromium on the built page, under the page's policy: design
// tokens, the typeface in every weight and script (Cyrillic-extended included), and the shared
// controls' looks and states, drawn from the controls' own markup.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { distRoot, readFixture, resultsFolder, startBrowser } from './support/harness.mjs';

const recordedSession = await readFixture('recorded-session.json');

// Manrope's Cyrillic-extended subset holds only these glyphs.
const cyrillicExtended = 'Ү ү Һ һ Ө ө ₴';

// The shared controls as their components render them, plus a line of each weight in use.
const controlsMarkup = `
  <div class="probe-row">
    <button type="button" class="button primary" id="primary">Add to Desktop</button>
    <button type="button" class="button secondary">Restart</button>
    <button type="button" class="button quiet" id="quiet">Cancel</button>
    <button type="button" class="button primary" id="primary-disabled" disabled>Add</button>
  </div>
  <div class="probe-row">
    <button type="button" class="icon-button" id="icon" aria-label="Close">✕</button>
    <button type="button" class="text-button">Reset</button>
    <kbd>Ctrl</kbd><kbd>Alt</kbd><kbd>H</kbd>
  </div>
  <p class="hint">Hints are muted and small.</p>
  <div class="range-control" id="range-filled">
    <div class="control-heading"><label for="r1">Speed</label>
      <div class="control-value"><output for="r1">40%</output><button type="button" class="text-button">Reset</button></div></div>
    <input id="r1" type="range" min="0" max="100" value="40" style="--range-fill: 40%">
  </div>
  <div class="range-control" id="range-unset">
    <div class="control-heading"><label for="r2">Volume</label><div class="control-value"><output for="r2">0%</output></div></div>
    <input id="r2" type="range" min="0" max="100" value="0">
  </div>
  <label class="toggle-control" id="toggle-off"><span>Sound</span><input type="checkbox" role="switch"><span class="toggle-track" aria-hidden="true"></span></label>
  <label class="toggle-control" id="toggle-on"><span>Start at login</span><input type="checkbox" role="switch" checked><span class="toggle-track" aria-hidden="true"></span></label>
  <label class="toggle-control" id="toggle-disabled"><span>Hidden</span><input type="checkbox" role="switch" disabled><span class="toggle-track" aria-hidden="true"></span></label>
  <div class="option-controls">
    <div class="option-row"><span class="option-label" id="option-keys">Keys</span>
      <div class="stepper" role="group" aria-labelledby="option-keys">
        <button type="button" class="button secondary icon-only" aria-label="Fewer: Keys">−</button>
        <output>4</output>
        <button type="button" class="button secondary icon-only" aria-label="More: Keys" disabled>+</button>
      </div></div>
    <div class="option-row" id="segmented-row"><span class="option-label" id="option-feel">Feel</span>
      <div class="segmented" role="group" aria-labelledby="option-feel" style="grid-template-columns: repeat(3, minmax(0, 1fr))">
        <button type="button" aria-pressed="false">Soft</button>
        <button type="button" aria-pressed="true" id="pressed">Clicky</button>
        <button type="button" aria-pressed="false" id="unpressed">A very long choice label</button>
      </div></div>
  </div>
  ${[400, 500, 600, 700].map((weight) => `<p class="probe-text" style="font-weight:${weight}">${weight} ${cyrillicExtended} Жёлтый Ελληνικά Tiếng Việt Łódź</p>`).join('')}
  <p class="probe-text" id="cyrillic-extended-only">${cyrillicExtended}</p>`;

let browser;
let page;

before(async () => {
  browser = await startBrowser(distRoot);
  ({ page } = await browser.openPage('index.html', { answers: recordedSession, ready: '[data-view]' }));
  await page.evaluate((markup) => {
    const probe = document.createElement('div');
    probe.id = 'style-probe';
    probe.setAttribute(
      'style',
      'position:fixed;inset:0 auto auto 0;z-index:10;width:440px;display:grid;gap:14px;padding:20px;' +
        'background:var(--panel);border-radius:var(--tile)',
    );
    probe.innerHTML = markup;
    for (const row of probe.querySelectorAll('.probe-row')) {
      row.setAttribute('style', 'display:flex;align-items:center;gap:8px;flex-wrap:wrap');
    }
    document.body.append(probe);
  }, controlsMarkup);
  await page.evaluate(() => document.fonts.ready);
});

after(async () => {
  await browser?.close();
});

const style = (selector, property, pseudo = null) =>
  page.evaluate(
    ([s, p, e]) => getComputedStyle(document.querySelector(s), e).getPropertyValue(p),
    [selector, property, pseudo],
  );

// Reads the colours of a PNG at points given as [share of the width, row]: decoded in a blank
// page of its own, outside the policy under test.
async function colorsAt(png, points) {
  const blank = await browser.context.newPage();
  try {
    return await blank.evaluate(
      async ([data, at]) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return at.map(([share, y]) => {
          const [r, g, b] = context.getImageData(Math.round(share * (image.width - 1)), y, 1, 1).data;
          return `rgb(${r}, ${g}, ${b})`;
        });
      },
      [png.toString('base64'), points],
    );
  } finally {
    await blank.close();
  }
}

describe('page styles', { timeout: 120_000 }, () => {
  it('declares the design tokens and the root text settings', async () => {
    const tokens = [
      ['--stage', '#000000'],
      ['--panel', '#0d0d0d'],
      ['--panel-2', '#141414'],
      ['--panel-3', '#1f1f1f'],
      ['--line', '#262626'],
      ['--white', '#ffffff'],
      ['--frost', '#e5e7eb'],
      ['--steel', '#bfbfbf'],
      ['--faded', '#999999'],
      ['--tile', '18px'],
      ['--sans', '"Manrope", "Noto Sans", system-ui, sans-serif'],
    ];
    // Colours are compared as the browser resolves them (the build may shorten #000000 to #000).
    const resolved = (token) =>
      page.evaluate((name) => {
        const probe = document.createElement('i');
        probe.style.color = `var(${name})`;
        document.body.append(probe);
        const color = getComputedStyle(probe).color;
        probe.remove();
        return color;
      }, token);
    const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
    for (const [token, value] of tokens) {
      if (value.startsWith('#')) assert.equal(await resolved(token), rgb(value), token);
      else assert.equal((await style(':root', token)).trim().replace(/'/g, '"'), value, token);
    }
    const root = [
      ['font-size', '14px'],
      ['font-weight', '400'],
      ['letter-spacing', '-0.14px'],
      ['color', 'rgb(255, 255, 255)'],
      ['background-color', 'rgb(0, 0, 0)'],
      ['font-synthesis-weight', 'none'],
      ['font-synthesis-style', 'none'],
      ['color-scheme', 'dark'],
    ];
    for (const [property, value] of root) assert.equal(await style(':root', property), value, property);
  });

  it('draws every weight and script in Manrope, Cyrillic-extended included, from page files only', async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '.probe-text' });
    assert.equal(nodeIds.length, 5);
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      assert.ok(fonts.length > 0);
      for (const font of fonts) {
        assert.ok(font.isCustomFont && /^manrope\b/i.test(font.familyName), `drawn in ${JSON.stringify(font)}`);
      }
    }

    // The text alone made the browser fetch the Cyrillic-extended face of each weight it uses.
    const faces = await page.evaluate(() =>
      [...document.fonts].map((face) => ({ weight: face.weight, range: face.unicodeRange, status: face.status })),
    );
    assert.equal(faces.length, 18);
    const cyrillicExtendedFaces = faces.filter((face) => face.range.startsWith('U+460-52F'));
    assert.deepEqual(
      cyrillicExtendedFaces.map((face) => `${face.weight} ${face.status}`),
      ['400 loaded', '500 loaded', '600 loaded'],
    );
    const fontRequests = browser.requests.filter((request) => /\.woff2?$/.test(request.split('?')[0]));
    assert.ok(fontRequests.some((request) => /manrope-cyrillic-ext-600-normal-[\w-]{8}\.woff2$/.test(request)));

    await page.locator('#style-probe').screenshot({ path: path.join(await resultsFolder(), 'styles-controls.png') });
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
  });

  it('gives the shared controls their looks and states', async () => {
    const looks = [
      ['#primary', 'background-color', 'rgb(255, 255, 255)'],
      ['#primary', 'color', 'rgb(0, 0, 0)'],
      ['#primary', 'font-weight', '500'],
      ['#primary', 'border-radius', '999px'],
      ['#primary', 'min-height', '40px'],
      ['#primary-disabled', 'opacity', '0.35'],
      ['#primary-disabled', 'cursor', 'default'],
      ['#quiet', 'background-color', 'rgba(0, 0, 0, 0)'],
      ['#quiet', 'color', 'rgb(153, 153, 153)'],
      ['#icon', 'width', '32px'],
      ['#icon', 'color', 'rgb(153, 153, 153)'],
      ['kbd', 'font-weight', '500'],
      ['kbd', 'background-color', 'rgb(20, 20, 20)'],
      ['.hint', 'font-size', '12px'],
      ['.control-heading label', 'color', 'rgb(191, 191, 191)'],
      ['.control-value output', 'font-variant-numeric', 'tabular-nums'],
      ['#toggle-off .toggle-track', 'background-color', 'rgb(51, 51, 51)'],
      ['#toggle-off input', 'opacity', '0'],
      ['#toggle-on .toggle-track', 'background-color', 'rgb(255, 255, 255)'],
      ['#toggle-disabled', 'opacity', '0.35'],
      ['#toggle-disabled', 'cursor', 'default'],
      ['#toggle-disabled input', 'opacity', '0'],
      ['.stepper', 'background-color', 'rgb(0, 0, 0)'],
      ['.stepper .button', 'width', '28px'],
      ['.stepper .button', 'background-color', 'rgba(0, 0, 0, 0)'],
      ['.stepper .button[disabled]', 'opacity', '0.35'],
      ['#pressed', 'background-color', 'rgb(255, 255, 255)'],
      ['#pressed', 'color', 'rgb(0, 0, 0)'],
      ['#pressed', 'font-weight', '500'],
      ['#unpressed', 'color', 'rgb(153, 153, 153)'],
      ['#unpressed', 'text-overflow', 'ellipsis'],
      ['#segmented-row', 'flex-direction', 'column'],
      ['.option-row:not(#segmented-row)', 'flex-direction', 'row'],
    ];
    for (const [selector, property, value] of looks) {
      assert.equal(await style(selector, property), value, `${selector} ${property}`);
    }
    const knobs = [
      ['#toggle-off .toggle-track', 'transform', 'none'],
      ['#toggle-off .toggle-track', 'background-color', 'rgb(153, 153, 153)'],
      ['#toggle-on .toggle-track', 'transform', 'matrix(1, 0, 0, 1, 16, 0)'],
      ['#toggle-on .toggle-track', 'background-color', 'rgb(0, 0, 0)'],
    ];
    await page.waitForTimeout(200); // the knob's transition
    for (const [selector, property, value] of knobs) {
      assert.equal(await style(selector, property, '::after'), value, `${selector}::after ${property}`);
    }
  });

  it('changes on hover and keyboard focus, except where the control is disabled', async () => {
    const cases = [
      ['#primary', 'background-color', 'rgb(229, 231, 235)'],
      ['#primary-disabled', 'background-color', 'rgb(255, 255, 255)'],
      ['#quiet', 'color', 'rgb(255, 255, 255)'],
      ['#icon', 'background-color', 'rgb(20, 20, 20)'],
      ['#unpressed', 'color', 'rgb(255, 255, 255)'],
      ['#pressed', 'color', 'rgb(0, 0, 0)'],
      ['.stepper .button:not([disabled])', 'background-color', 'rgb(31, 31, 31)'],
      ['.stepper .button[disabled]', 'background-color', 'rgba(0, 0, 0, 0)'],
    ];
    for (const [selector, property, value] of cases) {
      await page.hover(selector, { force: true });
      assert.equal(await style(selector, property), value, `${selector} hovered: ${property}`);
    }
    await page.mouse.move(600, 600);

    await page.keyboard.press('Tab');
    await page.focus('#toggle-off input');
    assert.equal(await page.evaluate(() => document.querySelector('#toggle-off input').matches(':focus-visible')), true);
    assert.equal(await style('#toggle-off .toggle-track', 'outline'), 'rgb(255, 255, 255) solid 2px');
    assert.equal(await style('#toggle-off .toggle-track', 'outline-offset'), '2px');
    await page.focus('#primary');
    assert.equal(await style('#primary', 'outline'), 'rgb(255, 255, 255) solid 2px');
    await page.focus('#r1');
    assert.equal(await style('#r1', 'outline-offset'), '4px');
    await page.evaluate(() => document.activeElement.blur());
  });

  it('fills a slider up to its --range-fill and paints the whole track #333 without one', async () => {
    // The track's middle row: the input is 16px high with a 4px track centred in it.
    const filled = await page.locator('#r1').screenshot();
    assert.deepEqual(await colorsAt(filled, [[0.2, 8], [0.8, 8]]), ['rgb(255, 255, 255)', 'rgb(51, 51, 51)']);
    const unset = await page.locator('#r2').screenshot();
    assert.deepEqual(await colorsAt(unset, [[0.5, 8], [0.9, 8]]), ['rgb(51, 51, 51)', 'rgb(51, 51, 51)']);
  });

  it('reported no policy violation and no script error', async () => {
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    assert.deepEqual(browser.consoleErrors, []);
  });
});
