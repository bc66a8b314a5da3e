// The quick-controls window on the built page in Debian's Chromium: the menu of one toy, opened by
// the menu events of the recorded bridge, sized to itself and driven by its keys and the mouse.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { distRoot, readFixture, resultsFolder, startBrowser } from './support/harness.mjs';

const shotsRoot = await resultsFolder('quick-controls');
const recordedSession = await readFixture('recorded-session.json');
const base = recordedSession.engine_snapshot;

const turned = [0, 0.3826834, 0, 0.9238795];
const toy = (extra = {}) => ({
  id: '1',
  type: 'clicker',
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  actions: [],
  presets: [],
  options: [],
  colors: [{ id: 'body', label: 'Body', value: '#f2f2f2', default: '#f2f2f2' }],
  ...extra,
});
const richToy = (extra = {}) =>
  toy({
    rotation: turned,
    options: [{ id: 'keys', label: 'Keys', kind: 'int', value: 4, default: 1, min: 1, max: 9 }],
    actions: [
      { id: 'click', label: 'Click' },
      { id: 'lamp', label: 'Lamp', checked: true },
      { id: 'shuffle', label: 'Shuffle keys' },
    ],
    ...extra,
  });
const snapshot = (toys, version = base.version) => ({ ...base, version, state: { ...base.state, toys } });
const session = (toys, menuCurrent = null) => ({
  ...recordedSession,
  engine_snapshot: snapshot(toys),
  engine_command: { ok: true, error: null, toyId: null },
  menu_current: menuCurrent,
  menu_size: null,
  menu_close: null,
  menu_customize: null,
});

let browser;

before(async () => {
  browser = await startBrowser(distRoot);
});

after(async () => {
  await browser?.close();
});

// The window starts at the size the desktop shell makes it, 240 by 320.
const openMenuPage = (answers) =>
  browser.openPage('index.html?menu', {
    answers,
    size: { width: 240, height: 320 },
    ready: '[data-view="quick-controls"]',
    readyState: 'attached',
  });

const calls = (page, command) =>
  page.evaluate((name) => window.__bridgeCalls.filter(([op, n]) => op === 'invoke' && n === name).map((c) => c[2]), command);
const sizeRequests = (page) => calls(page, 'menu_size');
const sentCommands = async (page) => (await calls(page, 'engine_command')).map((args) => args.command);
const waitForCalls = (page, command, count) =>
  page.waitForFunction(
    ([name, n]) => window.__bridgeCalls.filter(([op, c]) => op === 'invoke' && c === name).length >= n,
    [command, count],
  );
const menuBox = (page) => page.locator('.toy-menu').evaluate((menu) => menu.getBoundingClientRect().toJSON());

// Gives the page the size the native side would give the window, then photographs it.
async function photograph(page, name, request) {
  await page.setViewportSize({ width: Math.ceil(request.width), height: Math.ceil(request.height) });
  await page.evaluate(() => document.fonts.ready);
  const overflow = await page.evaluate(() => {
    const root = document.scrollingElement;
    return { x: root.scrollWidth - root.clientWidth, y: root.scrollHeight - root.clientHeight };
  });
  assert.deepEqual(overflow, { x: 0, y: 0 }, 'the window never scrolls');
  await page.screenshot({ path: path.join(shotsRoot, `${name}.png`) });
}

describe('quick-controls window', { timeout: 180_000 }, () => {
  it('learns its toy from the window that the open made and asks for 236 by the height of its rows', async () => {
    const { page, errors } = await openMenuPage(session([toy()], '1'));
    try {
      await page.getByRole('menu', { name: 'Clicker quick controls' }).waitFor();
      await waitForCalls(page, 'menu_size', 1);
      const [request] = await sizeRequests(page);
      const box = await menuBox(page);
      assert.equal(request.width, 236);
      assert.equal(box.width, 236);
      assert.equal(request.height, box.height);
      const rows = await page.locator('.toy-menu-row').evaluateAll((all) => all.map((row) => row.getBoundingClientRect().height));
      assert.equal(rows.length, 6);
      assert.ok(rows.every((height) => height >= 32), `rows ${rows}`);
      assert.ok(request.height > rows.reduce((sum, h) => sum + h, 0));
      const look = await page.evaluate(() => ({
        body: getComputedStyle(document.body).backgroundColor,
        overflow: getComputedStyle(document.body).overflow,
        active: getComputedStyle(document.querySelector('.toy-menu-row.active')).backgroundColor,
        remove: getComputedStyle(document.querySelector('.toy-menu-row.remove .toy-menu-label')).color,
        key: getComputedStyle(document.querySelector('.toy-menu-row:not(.active) kbd')).color,
      }));
      assert.deepEqual(look, {
        body: 'rgb(20, 20, 20)',
        overflow: 'hidden',
        active: 'rgb(31, 31, 31)',
        remove: 'rgb(255, 107, 107)',
        key: 'rgb(111, 111, 111)',
      });
      await photograph(page, 'plain-toy', request);
      assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it('asks again once its typeface has loaded, so a long name that wraps anew is not cut off', async () => {
    const type = 'wobble-wobble-wobble-wobble'; // two lines in the fallback face, one in Manrope
    const { page, errors } = await openMenuPage(session([toy({ type })], '1'));
    try {
      await page.getByRole('menu', { name: `${type} quick controls` }).waitFor();
      await page.evaluate(() => document.fonts.ready);
      await waitForCalls(page, 'menu_size', 1);
      await page.waitForTimeout(200);
      const requests = await sizeRequests(page);
      const last = requests.at(-1);
      assert.equal(last.width, 236);
      assert.equal(last.height, (await menuBox(page)).height, JSON.stringify(requests));
      await photograph(page, 'long-name', last);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it('opens on "menu:open", steps, runs and closes by key and mouse, and asks again only for a new layout', async () => {
    const { page, errors } = await openMenuPage(session([richToy()]));
    try {
      await page.waitForFunction(() => window.__bridgeCalls.some(([, name]) => name === 'menu_current'));
      assert.equal(await page.locator('.toy-menu').count(), 0);
      assert.deepEqual(await sizeRequests(page), []);
      // Every face loaded first, so only the menu's own layout asks for sizes here.
      await page.evaluate(() => Promise.allSettled([...document.fonts].map((face) => face.load())));
      await page.waitForTimeout(100);

      await page.evaluate(() => window.__bridgeEmit('menu:open', { toyId: '1' }));
      const menu = page.getByRole('menu', { name: 'Clicker quick controls' });
      await menu.waitFor();
      await waitForCalls(page, 'menu_size', 1);
      assert.equal(await page.locator('.toy-menu-head span').textContent(), '4 keys · turned');
      assert.equal(await page.locator('.toy-menu-row').count(), 10);
      const [first] = await sizeRequests(page);
      assert.equal(first.width, 236);
      assert.equal(first.height, (await menuBox(page)).height);

      await page.keyboard.press('ArrowRight');
      await page.locator('.toy-menu-stepper output', { hasText: '120%' }).waitFor();
      await page.keyboard.press('2');
      await page.locator('[data-item="action:lamp"][aria-checked="false"]').waitFor();
      await page.locator('[data-item="hide"]').hover();
      assert.equal(await page.locator('.toy-menu-row.active').getAttribute('data-item'), 'hide');
      await photograph(page, 'rich-toy', first);

      await page.getByRole('button', { name: 'Smaller size' }).click();
      await page.locator('.toy-menu-stepper output', { hasText: '100%' }).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'the buttons keep no focus');
      assert.equal((await sizeRequests(page)).length, 1, 'values alone keep the size');
      await page.keyboard.press('r');
      await waitForCalls(page, 'menu_close', 1);
      assert.deepEqual(await sentCommands(page), [
        { kind: 'size', id: '1', scale: 1.2 },
        { kind: 'action', id: '1', action: 'lamp' },
        { kind: 'size', id: '1', scale: 1 },
        { kind: 'orient', id: '1', rotation: [0, 0, 0, 1] },
      ]);
      // Straightened at once: its row and the summary's "turned" go, so the layout changed; the
      // request comes after the close, which the native side then ignores.
      await waitForCalls(page, 'menu_size', 2);
      const order = await page.evaluate(() => window.__bridgeCalls.map(([, name]) => name).filter((n) => /^menu_(close|size)$/.test(n)));
      assert.deepEqual(order, ['menu_size', 'menu_close', 'menu_size']);
      const second = (await sizeRequests(page))[1];
      assert.equal(second.width, 236);
      assert.ok(second.height < first.height, `${second.height} < ${first.height}`);
      assert.equal(second.height, (await menuBox(page)).height);
      assert.equal(await page.locator('.toy-menu-head span').textContent(), '4 keys');

      // The engine's next state with one more action: a new row, a new size.
      const more = richToy({ rotation: [0, 0, 0, 1], actions: [...richToy().actions, { id: 'reset', label: 'Reset' }] });
      await page.evaluate((next) => window.__bridgeEmit('engine:snapshot', next), snapshot([more], 7));
      await waitForCalls(page, 'menu_size', 3);
      const third = (await sizeRequests(page))[2];
      assert.equal(third.height, (await menuBox(page)).height);
      assert.ok(third.height > second.height);
      await photograph(page, 'four-actions', third);

      await page.locator('[data-item="customize"]').click();
      await waitForCalls(page, 'menu_customize', 1);
      assert.deepEqual(await calls(page, 'menu_customize'), [{ toyId: '1' }]);
      await page.keyboard.press('Escape');
      await waitForCalls(page, 'menu_close', 2);

      // Reopened with the pointer off the rows, the highlight starts on the size row.
      await page.mouse.move(2, 2);
      await page.evaluate(() => window.__bridgeEmit('menu:closed', null));
      await page.locator('.toy-menu').waitFor({ state: 'detached' });
      await page.evaluate(() => window.__bridgeEmit('menu:open', { toyId: '1' }));
      await waitForCalls(page, 'menu_size', 4);
      assert.equal(await page.locator('.toy-menu-row.active').getAttribute('data-item'), 'size');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
