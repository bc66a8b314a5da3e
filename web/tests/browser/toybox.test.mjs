// The toy box window on the built page in Debian's Chromium, driven by scripted snapshots through
// the recorded bridge, photographed at the configured window size and at its minimum.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { distRoot, readFixture, resultsFolder, startBrowser } from './support/harness.mjs';

const shotsRoot = await resultsFolder('toybox');
const recordedSession = await readFixture('recorded-session.json');
const base = recordedSession.engine_snapshot;

const sizes = [
  [1360, 900],
  [880, 650],
];

const identity = [0, 0, 0, 1];
const toy = (id, type, extra = {}) => ({
  id,
  type,
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: identity,
  actions: [],
  presets: [],
  options: [],
  colors: [{ id: 'body', label: 'Body', value: '#f2f2f2', default: '#f2f2f2' }],
  ...extra,
});
const design = (id, name, type, extra = {}) => ({
  id,
  name,
  type,
  scale: 1,
  look: { options: {}, colors: { body: '#ff8800' }, rotation: identity },
  summary: ['custom colors'],
  created: 1,
  ...extra,
});
const file = (digit, ext) => ({ path: `files/${digit.repeat(64)}.${ext}`, sha256: digit.repeat(64), bytes: 2048 });
const gearSpinner = (extra = {}) => ({
  id: 'gear-spinner',
  behavior: 'spinner',
  family: 'spinners',
  name: 'Gear Spinner',
  subtitle: 'Spins with teeth',
  description: 'A spinner with gear teeth that click as it turns.',
  version: 1,
  files: { model: file('a', 'glb'), preview: file('b', 'png'), presets: {} },
  image: '',
  presetImages: {},
  bytes: 4096,
  installed: false,
  supported: true,
  progress: 0,
  phase: 'available',
  ...extra,
});

const state = (extra = {}) => ({ ...base.state, toys: [], ...extra });
const session = (snapshot = {}, answers = {}) => ({
  ...recordedSession,
  engine_command: { ok: true, error: null, toyId: null },
  engine_snapshot: { ...base, state: state(), ...snapshot },
  ...answers,
});

// The browser profile is shared by the scenarios; each tab starts with the web storage empty,
// which a reload of the tab keeps.
function emptyStorageOnce() {
  if (sessionStorage.getItem('tab-started')) return;
  localStorage.clear();
  sessionStorage.setItem('tab-started', '1');
}

let browser;

before(async () => {
  browser = await startBrowser(distRoot);
});

after(async () => {
  await browser?.close();
});

const openToyBox = (answers, [width, height]) =>
  browser.openPage('index.html', { answers, size: { width, height }, scripts: [emptyStorageOnce], ready: '.app-shell' });

// Each scenario: the session, what to do, and what must show before the photograph.
const scenarios = [
  {
    name: 'library-selection',
    answers: session({ state: state({ preview: toy('90', 'spinner') }) }),
    act: async (page) => page.getByRole('button', { name: 'Select Clicker' }).click(),
    shows: ['.toy-card.selected[aria-label="Select Clicker"]', 'aside[aria-label="Toy controls"]'],
  },
  {
    name: 'search-note',
    answers: session(),
    act: async (page) => page.fill('#toy-search', 'bundled'),
    shows: ['.library-results:text("Searching bundled toys.")'],
  },
  {
    name: 'no-matching-toys',
    answers: session(),
    act: async (page) => page.fill('#toy-search', 'zzqx'),
    shows: ['.library-empty h2:text("No matching toys.")'],
  },
  {
    name: 'every-model',
    answers: session({ content: { status: 'ready', error: null, toys: [gearSpinner()] } }),
    act: async (page) => page.getByRole('switch', { name: 'Every model' }).check({ force: true }),
    shows: ['.toy-card[aria-label="Select Gear Spinner"]'],
  },
  {
    name: 'designs-empty',
    answers: session(),
    act: async (page) => page.getByRole('button', { name: 'Your Designs 0' }).click(),
    shows: ['.workspace.solo .empty-state h2:text("No designs yet.")'],
  },
  {
    name: 'designs',
    answers: session({}, { designs_list: [design('d1', 'Sunset', 'spinner'), design('d2', 'Night keys', 'clicker')] }),
    act: async (page) => page.getByRole('button', { name: 'Your Designs 2' }).click(),
    shows: ['.toy-grid[aria-label="Your designs"]', 'aside[aria-label="Toy controls"]'],
  },
  {
    name: 'desktop-empty',
    answers: session(),
    act: async (page) => page.getByRole('button', { name: 'On Your Desktop 0' }).click(),
    shows: ['.workspace.solo'],
  },
  {
    name: 'desktop-rows',
    answers: session({
      state: state({
        canUndo: true,
        toys: [
          toy('1', 'spinner', { scale: 1.5 }),
          toy('2', 'spinner', { sound: false, colors: [{ id: 'body', label: 'Body', value: '#ff3366', default: '#f2f2f2' }] }),
          toy('3', 'knob', { hidden: true }),
        ],
      }),
    }),
    act: async (page) => page.getByRole('button', { name: 'On Your Desktop 3' }).click(),
    shows: ['.desk-toolbar', 'aside[aria-label="Toy controls"]'],
  },
  {
    name: 'help',
    answers: session(),
    act: async (page) => page.getByRole('button', { name: 'How to play' }).click(),
    shows: ['.help-panel'],
  },
  {
    name: 'welcome',
    answers: session({ welcome: true, state: state({ toys: [toy('1', 'spinner')] }) }),
    act: async () => {},
    shows: ['.welcome'],
  },
  {
    name: 'banner-starting',
    answers: session({ status: 'starting' }),
    act: async (page) => page.waitForTimeout(3100),
    shows: ['.connection-banner span:text("Getting your toys ready…")'],
  },
  {
    name: 'banner-error',
    answers: session({ status: 'error', error: 'Your toys stopped unexpectedly.' }),
    act: async () => {},
    shows: ['.connection-banner.error .banner-actions'],
  },
  {
    name: 'download-in-progress',
    answers: session({
      content: {
        status: 'ready',
        error: null,
        toys: [gearSpinner({ phase: 'downloading', progress: 0.42 })],
      },
    }),
    act: async (page) => page.getByRole('button', { name: 'Show Gear Spinner' }).click(),
    shows: ['.download-activity'],
  },
  {
    name: 'notice-after-add',
    answers: session({ state: state({ preview: toy('90', 'spinner') }) }, { engine_command: { ok: true, error: null, toyId: '5' } }),
    act: async (page) => page.getByRole('button', { name: 'Add to Desktop' }).click(),
    shows: ['.toast[role="status"] span:text("Spinner added to your desktop.")'],
  },
  {
    name: 'error-toast',
    answers: session({}, { engine_command: { ok: false, error: "That didn't go through. Try again.", toyId: null } }),
    act: async () => {},
    shows: ['.toast.toast-error[role="alert"]'],
  },
  {
    name: 'design-section',
    answers: session({ state: state({ preview: toy('90', 'spinner') }) }, { designs_list: [design('d1', 'Sunset', 'spinner')] }),
    act: async (page) => page.getByRole('button', { name: 'Your Designs 1' }).click(),
    shows: ['section[aria-label="Design"] .hint'],
  },
  {
    name: 'toy-unavailable',
    answers: session({}, { designs_list: [design('d9', 'Old favourite', 'retired-spinner')] }),
    act: async (page) => page.getByRole('button', { name: 'Your Designs 1' }).click(),
    shows: ['aside.inspector-empty h2:text("Toy unavailable.")'],
  },
];

describe('toy box window', { timeout: 900_000 }, () => {
  for (const scenario of scenarios) {
    for (const size of sizes) {
      it(`${scenario.name} at ${size.join('x')}`, async () => {
        const { page, errors } = await openToyBox(scenario.answers, size);
        try {
          await scenario.act(page);
          for (const selector of scenario.shows) await page.waitForSelector(selector);
          await page.evaluate(() => document.fonts.ready);
          await page.screenshot({ path: path.join(shotsRoot, `${scenario.name}-${size.join('x')}.png`) });
          assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
          assert.deepEqual(errors, []);
        } finally {
          await page.close();
        }
      });
    }
  }

  it('shows the notice that "Copy details" raises in the settings above the sheet, where it can be closed', async () => {
    const { page, errors } = await openToyBox(session({}, { app_copy_diagnostics: null }), [880, 650]);
    try {
      await page.getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('tab', { name: 'Help' }).click();
      await page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: 'Copy details' }).click();
      const toast = page.locator('.toast[role="status"]');
      await toast.waitFor();
      assert.match(await toast.textContent(), /^Details copied\. Paste them in an email to .+@.+\.$/);
      await page.screenshot({ path: path.join(shotsRoot, 'settings-copy-details-880x650.png') });
      const close = page.getByRole('button', { name: 'Dismiss notification' });
      const box = await close.boundingBox();
      const onTop = await page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y)?.closest('.toast') !== null,
        [box.x + box.width / 2, box.y + box.height / 2],
      );
      assert.equal(onTop, true);
      await close.click();
      assert.equal(await page.locator('.toast').count(), 0);
      assert.equal(await page.getByRole('dialog', { name: 'Settings' }).count(), 1);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it('keeps "Every model" across a reload', async () => {
    const { page } = await openToyBox(session(), [1360, 900]);
    try {
      const toggle = page.getByRole('switch', { name: 'Every model' });
      assert.equal(await toggle.isChecked(), false);
      await toggle.check({ force: true });
      await page.reload();
      await page.waitForSelector('.app-shell');
      assert.equal(await page.getByRole('switch', { name: 'Every model' }).isChecked(), true);
      assert.equal(await page.evaluate(() => localStorage.getItem('tumblora.everyModel')), '1');
    } finally {
      await page.close();
    }
  });

  it('keeps the header in one row and nothing wider than the window at the minimum size', async () => {
    const { page } = await openToyBox(session({ state: state({ toys: [toy('1', 'spinner')] }) }), [880, 650]);
    try {
      await page.waitForSelector('.view-tabs [aria-label="On Your Desktop 1"]');
      const header = await page.locator('.app-header').boundingBox();
      assert.equal(header?.height, 56);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.equal(overflow, 0);
      const quit = await page.getByRole('button', { name: 'Quit Tumblora' }).boundingBox();
      assert.ok(quit && quit.x + quit.width <= 880 - 24 + 0.5, JSON.stringify(quit));
    } finally {
      await page.close();
    }
  });
});

// What a user trips over at the window's two sizes: notices over controls, long names, the
// settings sheet letting the focus out, controls that move under the pointer or outlive a download.
describe('toy box window, things a user trips over', { timeout: 600_000 }, () => {
  const longName = 'Supercalifragilisticexpialidociousspinner';
  const longToy = gearSpinner({ id: 'long-spinner', name: longName, installed: true, phase: 'installed' });
  const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  const boxOf = (page, css) => page.locator(css).first().boundingBox();

  for (const size of sizes) {
    it(`at ${size.join('x')} the toast covers neither the inspector's main button nor the usage question`, async () => {
      const answers = session(
        { state: state({ preview: toy('90', 'spinner') }), telemetry: { consent: 'unasked', ask: true } },
        { engine_command: { ok: true, error: null, toyId: '5' } },
      );
      const { page, errors } = await openToyBox(answers, size);
      try {
        await page.waitForSelector('.telemetry-ask');
        await page.getByRole('button', { name: 'Add to Desktop' }).click();
        await page.waitForSelector('.toast[role="status"]');
        const toastBox = await boxOf(page, '.toast');
        for (const css of ['.inspector-bottom button.primary', '.inspector', '.telemetry-ask']) {
          const other = await boxOf(page, css);
          assert.equal(overlap(toastBox, other), false, `${css} ${JSON.stringify([toastBox, other])}`);
        }
        assert.ok(toastBox.x >= 24 && toastBox.x + toastBox.width <= size[0] - 24, JSON.stringify(toastBox));
        await page.screenshot({ path: path.join(shotsRoot, `toast-beside-notices-${size.join('x')}.png`) });
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }

  it('keeps the toast centred 24px above the bottom edge where that covers nothing', async () => {
    const { page } = await openToyBox(
      session({ state: state({ preview: toy('90', 'spinner') }) }, { engine_command: { ok: true, error: null, toyId: '5' } }),
      [1360, 900],
    );
    try {
      await page.getByRole('button', { name: 'Add to Desktop' }).click();
      await page.waitForSelector('.toast[role="status"]');
      const box = await boxOf(page, '.toast');
      assert.ok(Math.abs(box.x + box.width / 2 - 680) <= 1, JSON.stringify(box));
      assert.ok(Math.abs(900 - (box.y + box.height) - 24) <= 1, JSON.stringify(box));
    } finally {
      await page.close();
    }
  });

  for (const size of sizes) {
    it(`at ${size.join('x')} a long name stays inside its card, its row and the inspector`, async () => {
      const answers = session(
        {
          content: { status: 'ready', error: null, toys: [longToy] },
          state: state({ toys: [toy('1', 'long-spinner')], preview: toy('90', 'long-spinner') }),
        },
        { designs_list: [design('d1', 'Abcdefghijklmnopqrstuvwxyzabcdefghijklmn', 'spinner')] },
      );
      const { page, errors } = await openToyBox(answers, size);
      const inside = (css, container) =>
        page.evaluate(
          ([css, container]) =>
            [...document.querySelectorAll(css)].map((element) => {
              const own = element.getBoundingClientRect();
              const box = element.closest(container).getBoundingClientRect();
              return { css, text: element.textContent, inside: own.right <= box.right + 0.5 && own.left >= box.left - 0.5 };
            }),
          [css, container],
        );
      try {
        await page.getByRole('switch', { name: 'Every model' }).check({ force: true });
        await page.getByRole('button', { name: `Select ${longName}` }).click();
        await page.waitForSelector(`.inspector h2:text("${longName}")`);
        const library = [...(await inside('.toy-card-name', '.toy-card')), ...(await inside('.inspector h2', '.inspector-scroll'))];
        await page.screenshot({ path: path.join(shotsRoot, `long-name-library-${size.join('x')}.png`) });
        await page.getByRole('button', { name: /^Your Designs/ }).click();
        await page.waitForSelector('.toy-grid[aria-label="Your designs"]');
        const designs = await inside('.toy-card-name', '.toy-card');
        await page.getByRole('button', { name: /^On Your Desktop/ }).click();
        await page.waitForSelector('.desktop-row');
        const desk = [...(await inside('.desktop-row-label', '.desktop-row')), ...(await inside('.inspector h2', '.inspector-scroll'))];
        await page.screenshot({ path: path.join(shotsRoot, `long-name-desktop-${size.join('x')}.png`) });
        const all = [...library, ...designs, ...desk];
        assert.ok(all.some((entry) => entry.text.includes(longName)));
        assert.deepEqual(all.filter((entry) => !entry.inside), []);
        const ellipsis = await page.evaluate(() => getComputedStyle(document.querySelector('.desktop-row-label')).textOverflow);
        assert.equal(ellipsis, 'ellipsis');
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }

  it('breaks a preset name between its words before breaking inside one', async () => {
    const presets = [
      { id: 'steel', label: 'Brushed steel', colors: { body: '#8a8d91' } },
      { id: 'a', label: 'Sunset', colors: { body: '#ff8800' } },
      { id: 'b', label: 'Night', colors: { body: '#112244' } },
      { id: 'c', label: 'Mint', colors: { body: '#66ddaa' } },
    ];
    const { page } = await openToyBox(session({ state: state({ preview: toy('90', 'spinner', { presets }) }) }), [880, 650]);
    try {
      await page.waitForSelector('.look-name:text("Brushed steel")');
      const lines = await page.evaluate(() => {
        const name = [...document.querySelectorAll('.look-name')].find((element) => element.textContent === 'Brushed steel');
        const range = document.createRange();
        const text = name.firstChild;
        const wordRects = (from, to) => {
          range.setStart(text, from);
          range.setEnd(text, to);
          return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
        };
        return { brushed: wordRects(0, 7), steel: wordRects(8, 13) };
      });
      assert.deepEqual(lines, { brushed: 1, steel: 1 });
    } finally {
      await page.close();
    }
  });

  it('keeps the focus inside the open settings sheet and gives it back to Settings on close', async () => {
    const { page, errors } = await openToyBox(session(), [880, 650]);
    try {
      const settings = page.getByRole('button', { name: 'Settings' });
      await settings.focus();
      await page.keyboard.press('Enter');
      await page.waitForSelector('[role="dialog"][aria-label="Settings"]');
      const volume = () => page.evaluate(() => document.querySelector('.master-volume input[type="range"]')?.value);
      const before = await volume();
      const inDialog = () => page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]')));
      for (let press = 0; press < 30; press += 1) {
        await page.keyboard.press('Tab');
        assert.equal(await inDialog(), true, `after ${press + 1} Tab presses`);
      }
      for (let press = 0; press < 30; press += 1) {
        await page.keyboard.press('Shift+Tab');
        assert.equal(await inDialog(), true, `after ${press + 1} Shift+Tab presses`);
      }
      await page.keyboard.press('ArrowRight');
      assert.equal(await volume(), before);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('[role="dialog"]').count(), 0);
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Settings');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  for (const size of sizes) {
    it(`at ${size.join('x')} opening "Save as Design" leaves "Remove Toy" where it was`, async () => {
      const answers = session({ state: state({ toys: [toy('1', 'spinner', { scale: 1.5 })] }) });
      const { page } = await openToyBox(answers, size);
      try {
        await page.getByRole('button', { name: 'On Your Desktop 1' }).click();
        const remove = page.getByRole('button', { name: 'Remove Toy' });
        const before = await remove.boundingBox();
        await page.getByRole('button', { name: 'Save as Design' }).click();
        await page.waitForSelector('form.save-design input');
        assert.deepEqual(await remove.boundingBox(), before);
        await page.screenshot({ path: path.join(shotsRoot, `save-as-design-open-${size.join('x')}.png`) });
      } finally {
        await page.close();
      }
    });
  }

  it('shows a download that is not installed without the editing controls of a preview left behind', async () => {
    const answers = session({
      content: { status: 'ready', error: null, toys: [gearSpinner()] },
      state: state({ preview: toy('90', 'gear-spinner') }),
    });
    const { page } = await openToyBox(answers, [1360, 900]);
    try {
      await page.getByRole('switch', { name: 'Every model' }).check({ force: true });
      await page.getByRole('button', { name: 'Select Gear Spinner' }).click();
      await page.waitForSelector('.inspector-bottom button.primary:text("Download & Add")');
      assert.equal(await page.locator('.inspector .inspector-section').count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Save look' }).count(), 0);
    } finally {
      await page.close();
    }
  });
});
