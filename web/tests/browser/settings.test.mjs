// The settings sheet and the two bottom-left notices in Debian's Chromium, on a gallery page of
// the test build only, fed by a scripted session through the real client object and page
// connection: every section, every update phase, the support form's refusal and thanks, start at
// login, closing, the usage question and the update notice, at the window's opening size
// (1360x900) and at its minimum (880x650). Screenshots go to test-results/settings/.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { buildGalleries, resultsFolder, startBrowser } from './support/harness.mjs';

const shotsRoot = await resultsFolder('settings');

const snapshot = {
  version: 1,
  status: 'ready',
  error: null,
  errorDetail: null,
  appVersion: '0.3.5',
  launchAtLogin: false,
  telemetry: { consent: 'unasked', ask: false },
  update: { phase: 'idle', supported: true },
  state: { toys: [], master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false, bump: true, gravity: false },
  content: { status: 'ready', error: null, toys: [] },
  welcome: false,
};

const session = {
  engine_snapshot: snapshot,
  engine_thumbnails: {},
  designs_list: [],
  engine_command: { ok: true, error: null, toyId: null },
  app_launch_at_login: null,
  telemetry_consent: null,
  app_send_support: null,
  app_open_logs: null,
  update_check: null,
  update_install: null,
};

const sizes = [
  { width: 1360, height: 900 },
  { width: 880, height: 650 },
];

const failedInstall = "The update didn't install. Try again later.";
const failedCheck = "Couldn't check for updates. Try again later.";
const phases = [
  ['idle', { phase: 'idle' }, 'Tumblora 0.3.5', 'Check for updates', true],
  ['checking', { phase: 'checking' }, 'Checking for updates…', 'Check for updates', false],
  ['current', { phase: 'current' }, 'Tumblora 0.3.5 is up to date.', 'Check for updates', true],
  ['available', { phase: 'available', version: '0.4.0' }, 'Tumblora 0.4.0 is ready.', 'Restart to update', true],
  [
    'install-failed',
    { phase: 'available', version: '0.4.0', error: failedInstall },
    `Tumblora 0.4.0 is ready. ${failedInstall}`,
    'Restart to update',
    true,
  ],
  ['downloading', { phase: 'downloading', version: '0.4.0', progress: 0.125 }, 'Downloading Tumblora 0.4.0… 13%', 'Restart to update', false],
  ['error', { phase: 'error', error: failedCheck }, failedCheck, 'Check for updates', true],
];

// Lets a test make one command refuse with a text, or hold its answer until released. Runs inside
// the page after the recorded bridge is installed.
function installAnswerControl() {
  const bridge = window.__TUMBLORA_BRIDGE__;
  const recorded = bridge.invoke;
  window.__refusals = {};
  window.__held = {};
  bridge.invoke = (command, args) => {
    if (Object.hasOwn(window.__refusals, command)) {
      window.__bridgeCalls.push(['invoke', command, JSON.parse(JSON.stringify(args))]);
      return Promise.reject(window.__refusals[command]);
    }
    if (window.__held[command] === true) {
      window.__bridgeCalls.push(['invoke', command, JSON.parse(JSON.stringify(args))]);
      return new Promise((resolve, reject) => {
        window.__held[command] = { resolve, reject };
      });
    }
    return recorded.call(bridge, command, args);
  };
}

let browser;

before(async () => {
  browser = await startBrowser(await buildGalleries('settings'));
});

after(async () => {
  await browser?.close();
});

// `search` adds to the gallery's address: "&sheet=<section>" or "&notice=<notice>".
async function openGallery(search, size, answers = session) {
  const { page } = await browser.openPage(`gallery.html?gallery=settings${search}`, {
    answers,
    size,
    scripts: [installAnswerControl],
    ready: `.settings-gallery[data-version="${answers.engine_snapshot.version}"]`,
  });
  return page;
}

const shoot = (page, name, { width, height }) =>
  page.screenshot({ path: path.join(shotsRoot, `${name}-${width}x${height}.png`) });
const box = (page, selector) =>
  page.$eval(selector, (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x: Math.round(x), y: Math.round(y), width: Math.round(width), height: Math.round(height) };
  });
const callsOf = (page, command) =>
  page.evaluate((name) => window.__bridgeCalls.filter((call) => call[1] === name).map((call) => call[2]), command);

// Publishes the next snapshot with the given keys replaced, as the native side does.
let nextVersion = 100;
const publish = async (page, patch) => {
  const version = nextVersion++;
  await page.evaluate((next) => window.__bridgeEmit('engine:snapshot', next), { ...snapshot, ...patch, version });
  await page.waitForSelector(`.settings-gallery[data-version="${version}"]`);
};

const dialog = (page) => page.getByRole('dialog', { name: 'Settings' });
const panelTitle = (page) => page.locator('.settings-panel .settings-title').textContent();

describe('settings sheet', { timeout: 300_000 }, () => {
  for (const size of sizes) {
    const at = `at ${size.width}x${size.height}`;

    it(`shows each section in a centred 760x520 sheet with the focus on it ${at}`, async () => {
      for (const [section, title] of [
        ['general', 'General'],
        ['toys', 'Toys'],
        ['help', 'Help'],
        ['about', 'About'],
      ]) {
        const page = await openGallery(`&sheet=${section}`, size);
        assert.equal(await panelTitle(page), title);
        assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Settings');
        const sheet = await box(page, '.settings-sheet');
        assert.deepEqual([sheet.width, sheet.height], [760, 520]);
        assert.ok(Math.abs(sheet.x - (size.width - 760) / 2) <= 1, `centred across: ${sheet.x}`);
        assert.ok(Math.abs(sheet.y - (size.height - 520) / 2) <= 1, `centred down: ${sheet.y}`);
        assert.equal((await box(page, '.settings-nav')).width, 196);
        // 16px inside the sheet's 1px border, at its top-right corner.
        const close = await box(page, '.sheet-close');
        assert.deepEqual([close.x + close.width, close.y], [sheet.x + sheet.width - 17, sheet.y + 17]);
        // Nothing of the panel's content reaches under the close button or out of the sheet.
        const panel = await box(page, '.settings-panel');
        assert.equal(await page.$eval('.settings-panel', (element) => element.scrollWidth <= element.clientWidth), true);
        assert.ok(panel.x + panel.width <= sheet.x + sheet.width);
        await shoot(page, `sheet-${section}`, size);
        await page.close();
      }
    });

    it(`shows the update line and button of every phase in About ${at}`, async () => {
      const page = await openGallery('&sheet=about', size);
      for (const [name, update, line, button, enabled] of phases) {
        await publish(page, { update: { supported: true, ...update } });
        assert.equal(await page.locator('.settings-group [role="status"]').textContent(), line);
        const action = page.locator('.settings-group .sheet-actions button');
        assert.equal(await action.count(), 1);
        assert.equal(await action.textContent(), button);
        assert.equal(await action.isEnabled(), enabled, `${name} enabled`);
        await shoot(page, `about-${name}`, size);
      }
      await publish(page, { update: { phase: 'idle', supported: false } });
      assert.equal(await page.locator('.settings-panel .settings-group').textContent(), 'Tumblora 0.3.5');
      assert.equal(await page.locator('.settings-panel button').count(), 0);
      await page.close();
    });

    it(`keeps the typed message through a refusal and shows its text, then thanks ${at}`, async () => {
      const page = await openGallery('&sheet=help', size);
      const email = page.getByRole('textbox', { name: 'Your email' });
      const message = page.getByRole('textbox', { name: 'Message' });
      const send = page.locator('.support-form button[type="submit"]');
      assert.equal(
        await page.locator('.settings-group .sheet-note').last().textContent(),
        'Copy the details and paste them in an email to support@tumblora.app.',
      );
      await shoot(page, 'help-empty', size);

      // The browser's own checks come first: a malformed address sends nothing.
      await email.fill('not an address');
      await message.fill('The spinner squeaks when it turns left.');
      await send.click();
      assert.equal(await email.evaluate((field) => field.validity.typeMismatch), true);
      assert.deepEqual(await callsOf(page, 'app_send_support'), []);

      await email.fill('me@example.org');
      await page.evaluate(() => {
        window.__refusals.app_send_support = 'Add your email and a message.';
      });
      await send.click();
      const alert = page.getByRole('alert');
      await alert.waitFor();
      assert.equal(await alert.textContent(), 'Add your email and a message.');
      assert.equal(await email.inputValue(), 'me@example.org');
      assert.equal(await message.inputValue(), 'The spinner squeaks when it turns left.');
      assert.equal(await send.textContent(), 'Send');
      await shoot(page, 'help-refused', size);

      await page.evaluate(() => {
        delete window.__refusals.app_send_support;
        window.__held.app_send_support = true;
      });
      await send.click();
      await page.waitForSelector('.support-form button[type="submit"]:disabled');
      assert.equal(await send.textContent(), 'Sending…');
      assert.equal(await alert.count(), 0);
      await shoot(page, 'help-sending', size);

      await page.evaluate(() => window.__held.app_send_support.resolve(null));
      await page.getByRole('status').waitFor();
      assert.equal(await page.getByRole('status').textContent(), "Thanks, it's sent. We reply by email.");
      assert.equal(await page.locator('.support-form').count(), 0);
      assert.deepEqual(await callsOf(page, 'app_send_support'), [
        { email: 'me@example.org', message: 'The spinner squeaks when it turns left.' },
        { email: 'me@example.org', message: 'The spinner squeaks when it turns left.' },
      ]);
      await shoot(page, 'help-sent', size);
      await page.close();
    });
  }

  it('turns start at login on only as the native side publishes it', async () => {
    const page = await openGallery('&sheet=general', sizes[0]);
    const openAtLogin = page.getByRole('switch', { name: 'Open at login' });
    assert.equal(await openAtLogin.isChecked(), false);
    await openAtLogin.click();
    assert.deepEqual(await callsOf(page, 'app_launch_at_login'), [{ enabled: true }]);
    assert.equal(await openAtLogin.isChecked(), false);
    await publish(page, { launchAtLogin: true });
    assert.equal(await openAtLogin.isChecked(), true);

    const usage = page.getByRole('switch', { name: 'Share anonymous usage' });
    await usage.click();
    assert.deepEqual(await callsOf(page, 'telemetry_consent'), [{ consent: 'granted' }]);
    await publish(page, { launchAtLogin: true, telemetry: { consent: 'granted', ask: false } });
    assert.equal(await usage.isChecked(), true);
    await shoot(page, 'general-on', sizes[0]);

    await publish(page, { launchAtLogin: undefined, telemetry: undefined });
    assert.equal(await page.locator('.settings-panel .settings-group').count(), 0);
    await page.close();
  });

  it('moves gravity and collisions at once through the page connection', async () => {
    const page = await openGallery('&sheet=toys', sizes[0]);
    const gravity = page.getByRole('switch', { name: 'Gravity' });
    const bump = page.getByRole('switch', { name: 'Toys bump into each other' });
    assert.deepEqual([await gravity.isChecked(), await bump.isChecked()], [false, true]);
    await gravity.click();
    await bump.click();
    assert.deepEqual([await gravity.isChecked(), await bump.isChecked()], [true, false]);
    assert.deepEqual(await callsOf(page, 'engine_command'), [
      { command: { kind: 'gravity', enabled: true } },
      { command: { kind: 'bump', enabled: false } },
    ]);
    await page.close();
  });

  it('closes on Escape in a field, on the close button and on a press on the backdrop, not inside', async () => {
    const page = await openGallery('&sheet=help', sizes[1]);
    const reopen = async () => {
      await page.getByRole('button', { name: 'Open settings' }).click();
      await dialog(page).waitFor();
    };
    await page.getByRole('tab', { name: 'Help' }).click();
    await page.getByRole('textbox', { name: 'Message' }).fill('half a thought');
    await page.keyboard.press('Escape');
    assert.equal(await dialog(page).count(), 0);

    await reopen();
    assert.equal(await panelTitle(page), 'General');
    await page.getByRole('tab', { name: 'Help' }).click();
    assert.equal(await page.getByRole('textbox', { name: 'Message' }).inputValue(), '');
    await page.mouse.click(440, 400);
    assert.equal(await dialog(page).count(), 1, 'a press inside keeps it');
    await page.mouse.click(20, 20);
    assert.equal(await dialog(page).count(), 0, 'a press on the backdrop closes it');

    await reopen();
    await page.getByRole('button', { name: 'Close' }).click();
    assert.equal(await dialog(page).count(), 0);
    await page.close();
  });
});

describe('bottom-left notices', { timeout: 120_000 }, () => {
  for (const size of sizes) {
    const at = `at ${size.width}x${size.height}`;

    it(`asks about usage sharing and goes once the answer is published ${at}`, async () => {
      const asking = { ...snapshot, telemetry: { consent: 'unasked', ask: true } };
      const page = await openGallery('&notice=usage', size, { ...session, engine_snapshot: asking });
      const notice = page.getByRole('complementary', { name: 'Help improve Tumblora' });
      const place = await box(page, '.telemetry-ask');
      assert.equal(place.x, 24);
      assert.ok(Math.abs(size.height - place.y - place.height - 24) <= 1, `24px above the bottom: ${JSON.stringify(place)}`);
      assert.equal(place.width, 360);
      await shoot(page, 'usage-ask', size);
      await notice.getByRole('button', { name: 'Share' }).click();
      assert.deepEqual(await callsOf(page, 'telemetry_consent'), [{ consent: 'granted' }]);
      await publish(page, { telemetry: { consent: 'granted', ask: false } });
      assert.equal(await notice.count(), 0);
      await page.close();
    });

    it(`offers the ready update, shows its download, and "Later" puts it off ${at}`, async () => {
      const ready = { ...snapshot, update: { phase: 'available', supported: true, version: '0.4.0' } };
      const page = await openGallery('&notice=update', size, { ...session, engine_snapshot: ready });
      const notice = page.getByRole('complementary', { name: 'Update ready' });
      assert.equal(await notice.locator('p').textContent(), 'Restart to update. Your toys come back where they were.');
      await shoot(page, 'update-ready', size);
      await notice.getByRole('button', { name: 'Restart to update' }).click();
      assert.deepEqual(await callsOf(page, 'update_install'), [{}]);
      await publish(page, { update: { phase: 'downloading', supported: true, version: '0.4.0', progress: 0.125 } });
      assert.equal(await notice.locator('p').textContent(), 'Downloading… 13%');
      assert.equal(await notice.getByRole('button', { name: 'Later' }).isDisabled(), true);
      await shoot(page, 'update-downloading', size);
      await publish(page, { update: { phase: 'available', supported: true, version: '0.4.0', error: failedInstall } });
      assert.equal(await notice.locator('p').textContent(), failedInstall);
      await notice.getByRole('button', { name: 'Later' }).click();
      assert.equal(await notice.count(), 0);
      await publish(page, { update: { phase: 'available', supported: true, version: '0.4.1' } });
      assert.equal(await notice.locator('strong').textContent(), 'Tumblora 0.4.1 is ready');
      await page.close();
    });
  }

  it('leaves no console errors', () => {
    assert.deepEqual(browser.consoleErrors, []);
  });
});
