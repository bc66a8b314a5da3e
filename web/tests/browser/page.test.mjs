// The built page in Debian's Chromium, under its own content-security policy, with a recorded
// bridge standing in for the desktop application's.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { distRoot, readFixture, resultsFolder, startBrowser } from './support/harness.mjs';

const pagePolicy =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
  "connect-src 'none'; object-src 'none'; base-uri 'none'";
const notInApp = 'Open this UI through the Tumblora desktop app, not a browser.';
const manyScripts = 'Ү ү Һ һ Ө ө ₴ · Жёлтый · Ελληνικά · Tiếng Việt · Łódź';

const recordedSession = await readFixture('recorded-session.json');

let browser;

before(async () => {
  browser = await startBrowser(distRoot);
});

after(async () => {
  await browser?.close();
});

// Opens the page; `answers` null leaves the bridge out, as in an ordinary browser.
async function openPage(search, answers = recordedSession) {
  const { page, errors } = await browser.openPage(`index.html${search}`, {
    answers,
    ready: '[data-view]',
    readyState: 'attached',
  });
  return { page, consoleErrors: errors };
}

const violations = (page) => page.evaluate(() => window.__policyViolations);

// Lets tasks queued by now (such as violation reports) run.
const nextTask = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('built page files', () => {
  it('has the exact policy, relative module script and stylesheet, and every font face as a file', async () => {
    const html = await readFile(path.join(distRoot, 'index.html'), 'utf8');
    const policy = html.match(/http-equiv="Content-Security-Policy"\s+content="([^"]*)"/);
    assert.equal(policy?.[1], pagePolicy);
    assert.match(html, /<script type="module" crossorigin src="\.\/assets\/index-[\w-]{8}\.js"><\/script>/);
    assert.match(html, /<link rel="stylesheet" crossorigin href="\.\/assets\/index-[\w-]{8}\.css">/);

    const assets = await readdir(path.join(distRoot, 'assets'));
    const fonts = assets.filter((name) => /^manrope-.*\.woff2?$/.test(name));
    assert.equal(fonts.length, 36, 'six subsets, three weights, two formats');
    assert.ok(fonts.some((name) => /^manrope-cyrillic-ext-600-normal-[\w-]{8}\.woff2$/.test(name)));
    const css = await readFile(path.join(distRoot, 'assets', assets.find((n) => n.endsWith('.css'))), 'utf8');
    assert.equal((css.match(/@font-face/g) ?? []).length, 18);
    assert.doesNotMatch(css, /url\(["']?data:/);
  });
});

describe('page start', { timeout: 120_000 }, () => {
  const views = [
    ['', 'toy-box'],
    ['?', 'toy-box'],
    ['?theme=dark', 'toy-box'],
    ['?menu', 'quick-controls'],
    ['?menu=', 'quick-controls'],
    ['?menu=anything', 'quick-controls'],
    ['?theme=dark&menu', 'quick-controls'],
  ];

  for (const [search, view] of views) {
    it(`"index.html${search}" starts the ${view} view, connected through the bridge`, async () => {
      const { page, consoleErrors } = await openPage(search);
      try {
        assert.equal(await page.getAttribute('[data-view]', 'data-view'), view);
        if (view === 'toy-box') {
          await page.waitForSelector('.view-tabs [aria-label="On Your Desktop 1"]');
          assert.equal(await page.isEnabled('[aria-label="Mute all toys"]'), true, 'ready');
        }
        assert.equal(await page.evaluate(() => typeof window.twirlo), 'object');
        const startCalls = [
          ['listen', 'engine:snapshot'],
          ['invoke', 'engine_snapshot'],
          ['listen', 'engine:thumbnail'],
          ['invoke', 'engine_thumbnails'],
          ['listen', 'designs:changed'],
          ['invoke', 'designs_list'],
        ];
        // Once ready, the toy box asks the engine for the library's preview toy.
        if (view === 'toy-box') startCalls.push(['invoke', 'engine_command']);
        // The quick controls follow the menu events and ask once which toy's menu is open.
        else startCalls.push(['listen', 'menu:open'], ['listen', 'menu:closed'], ['invoke', 'menu_current']);
        await page.waitForFunction((count) => window.__bridgeCalls.length >= count, startCalls.length);
        assert.deepEqual(await page.evaluate(() => window.__bridgeCalls.map((call) => call.slice(0, 2))), startCalls);
        assert.deepEqual(await violations(page), []);
        assert.deepEqual(consoleErrors, []);
      } finally {
        await page.close();
      }
    });
  }

  it('follows pushed snapshots and drops older ones', async () => {
    const { page } = await openPage('');
    try {
      await page.waitForSelector('.view-tabs [aria-label="On Your Desktop 1"]');
      await page.evaluate(() => window.__bridgeEmit('engine:snapshot', { version: 5, status: 'error' }));
      assert.equal(await page.locator('.connection-banner').count(), 0);
      await page.evaluate(() =>
        window.__bridgeEmit('engine:snapshot', {
          version: 7,
          status: 'starting',
          state: { toys: [], master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false },
        }),
      );
      await page.waitForSelector('.view-tabs [aria-label="On Your Desktop 0"]');
      assert.equal(await page.isEnabled('[aria-label="Mute all toys"]'), false, 'starting');
    } finally {
      await page.close();
    }
  });

  for (const search of ['', '?menu']) {
    const outcome = search ? 'shows no menu and no error' : 'says it must be opened in the app';
    it(`"index.html${search}" without the bridge ${outcome}`, async () => {
      const { page, consoleErrors } = await openPage(search, null);
      try {
        assert.equal(await page.evaluate(() => window.twirlo), undefined);
        if (search === '') {
          await page.getByText(notInApp).waitFor();
          assert.equal(await page.isEnabled('[aria-label="Mute all toys"]'), false, 'starting');
        } else {
          // The quick controls never show an error: with no menu open they show nothing at all.
          assert.equal(await page.locator('[data-view="quick-controls"]').innerHTML(), '');
        }
        assert.deepEqual(await violations(page), []);
        assert.deepEqual(consoleErrors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('page under its policy', { timeout: 120_000 }, () => {
  it('draws every script of its typeface, Cyrillic-extended included, with no violation', async () => {
    const failed = {
      ...recordedSession,
      engine_snapshot: { ...recordedSession.engine_snapshot, status: 'error', error: manyScripts },
    };
    const { page, consoleErrors } = await openPage('', failed);
    try {
      await page.locator('.connection-banner.error span', { hasText: manyScripts }).waitFor();
      await page.evaluate(() => document.fonts.ready);

      const cdp = await page.context().newCDPSession(page);
      await cdp.send('DOM.enable');
      await cdp.send('CSS.enable');
      const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
      for (const selector of ['.connection-banner span', '.view-tabs button']) {
        const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
        const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
        assert.ok(fonts.length > 0);
        for (const font of fonts) {
          assert.ok(font.isCustomFont && /manrope/i.test(font.familyName), `${selector} drawn in ${JSON.stringify(font)}`);
        }
      }

      const faces = await page.evaluate(async () => {
        const all = [...document.fonts];
        await Promise.allSettled(all.map((face) => face.load()));
        return all.map((face) => `${face.family} ${face.weight} ${face.status}`);
      });
      assert.equal(faces.length, 18);
      assert.deepEqual(faces.filter((face) => !/^"?Manrope"? (400|500|600) loaded$/.test(face)), []);

      await page.screenshot({ path: path.join(await resultsFolder(), 'toy-box-cyrillic-extended.png') });

      await nextTask(page);
      assert.deepEqual(await violations(page), []);
      assert.deepEqual(consoleErrors, []);
    } finally {
      await page.close();
    }
  });

  it('refuses any network request of its scripts', async () => {
    const { page } = await openPage('');
    try {
      const before = browser.requests.length;
      const outcome = await page.evaluate(() =>
        fetch('./index.html?probe').then(
          () => 'answered',
          (error) => error.name,
        ),
      );
      await nextTask(page);
      assert.equal(outcome, 'TypeError');
      assert.deepEqual(await violations(page), [
        { directive: 'connect-src', blocked: `${browser.origin}/index.html?probe` },
      ]);
      assert.equal(browser.requests.length, before);
    } finally {
      await page.close();
    }
  });
});
