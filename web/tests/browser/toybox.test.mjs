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
