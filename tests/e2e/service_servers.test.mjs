// The real program pointed at loopback HTTPS servers under a test authority (tests/e2e/e2e_servers):
// the support form reaches the form server and shows its refusal; the catalogue status line
// follows the content server going away; usage events reach the analytics sink.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { startApp, waitFor } from './support/app.mjs';
import { startServers, writeServicesFile } from './support/servers.mjs';

const REFUSAL = 'This form takes no messages today, write to help@example.test.';
const OFFLINE_LINE = "Test Whirl needs a quick download, and Tumblora can't reach the internet right now.";

function findElements(app, css) {
  return app.session.findElements(css);
}

const folder = mkdtempSync(join(tmpdir(), 'tumblora-services-'));
after(() => rmSync(folder, { recursive: true, force: true }));

// Starts e2e_servers with the refusing form; `lines` collects what it reports after its addresses.
async function startRefusingServers(name) {
  const servers = await startServers(join(folder, name), { refusal: REFUSAL });
  return {
    ...servers,
    async contentDown() {
      servers.send('content down');
      await waitFor(() => servers.lines.some((line) => line.contentDown), {
        what: 'the content server to stop',
      });
    },
  };
}

// The services file that points the program at `servers`.
function servicesFile(servers, name) {
  return writeServicesFile(servers, join(folder, `${name}.json`));
}

async function startServedApp(name) {
  const servers = await startRefusingServers(name);
  let app;
  try {
    app = await startApp({ name, env: { TUMBLORA_TEST_SERVICES: servicesFile(servers, name) } });
    await app.switchTo('main');
  } catch (error) {
    await servers.stop();
    throw error;
  }
  return { app, servers };
}

async function clickWhenThere(app, css) {
  const [id] = await waitFor(async () => {
    const found = await findElements(app, css);
    return found.length > 0 && found;
  }, { what: `${css} to click` });
  await app.session.click(id);
}

async function typeInto(app, css, text) {
  const [id] = await findElements(app, css);
  await app.session.sendKeys(id, text);
}

function textOf(app, css) {
  return app.execute('return document.querySelector(arguments[0])?.textContent.trim() ?? null;', [css]);
}

function contentOf(app) {
  return app.snapshot().then((snapshot) => snapshot.content ?? {});
}

test('the support form sends to the form server and shows its refusal, keeping what was typed', async () => {
  const { app, servers } = await startServedApp('services-support');
  try {
    await clickWhenThere(app, 'button.icon-button[aria-label="Settings"]');
    await clickWhenThere(app, '#settings-tab-help');
    await clickWhenThere(app, '.support-form input[type="email"]');
    await typeInto(app, '.support-form input[type="email"]', 'someone@example.test');
    await typeInto(app, '.support-form textarea', 'The spinner squeaks.');
    await clickWhenThere(app, '.support-form button[type="submit"]');

    const shown = await waitFor(() => textOf(app, '.support-form [role="alert"]'), {
      what: 'the refusal under the message',
    });
    assert.equal(shown, REFUSAL);
    const kept = await app.execute(
      "return [document.querySelector('.support-form input[type=\"email\"]').value," +
        "document.querySelector('.support-form textarea').value];",
    );
    assert.deepEqual(kept, ['someone@example.test', 'The spinner squeaks.']);

    const forms = servers.lines.filter((line) => line.form !== undefined);
    assert.equal(forms.length, 1);
    const sent = JSON.parse(forms[0].form);
    assert.equal(sent.email, 'someone@example.test');
    assert.equal(sent.message, 'The spinner squeaks.');
  } finally {
    await app.close();
    await servers.stop();
  }
});

test('the catalogue status line: none while the content server serves, the offline text once it is gone', async () => {
  const { app, servers } = await startServedApp('services-catalog');
  try {
    await waitFor(
      async () => {
        const content = await contentOf(app);
        return content.status === 'ready' && JSON.stringify(content.toys).includes('test-whirl');
      },
      { what: 'the served catalogue to be ready' },
    );
    // Every model on: the downloadable toy gets a card of its own, named after it.
    await clickWhenThere(app, '.library-toolbar input[role="switch"]');
    const card = await waitFor(
      () =>
        app.execute(`
          const name = [...document.querySelectorAll('.toy-card-name')].find((n) => n.textContent === 'Test Whirl');
          if (!name) return false;
          name.closest('.toy-card').setAttribute('data-test-card', '');
          return true;`),
      { what: 'the card of the downloadable toy' },
    );
    assert.equal(card, true);
    await clickWhenThere(app, '[data-test-card]');
    await waitFor(() => app.execute("return !!document.querySelector('.toy-card.selected[data-test-card]');"), {
      what: 'the downloadable toy to be selected',
    });
    assert.equal(await textOf(app, '.catalog-status'), null);

    await servers.contentDown();
    await app.invoke('content_refresh').catch(() => {});
    await waitFor(async () => (await contentOf(app)).status === 'offline', { what: 'the catalogue to go offline' });
    const line = await waitFor(() => textOf(app, '.catalog-status span'), { what: 'the catalogue status line' });
    assert.equal(line, OFFLINE_LINE);
    assert.equal(await textOf(app, '.catalog-status button'), 'Retry');
    // The catalogue already held stays in the library.
    assert.ok(JSON.stringify((await contentOf(app)).toys).includes('test-whirl'));

    // With usage sharing granted, the failed download is an event at the analytics sink.
    await app.invoke('telemetry_consent', { consent: 'granted' });
    await app.invoke('content_download', { id: 'test-whirl' }).catch(() => {});
    const event = await waitFor(
      () =>
        servers.lines
          .filter((line) => line.analytics !== undefined)
          .map((line) => JSON.parse(line.analytics))
          .find((sent) => sent.event === 'download_failed'),
      { what: 'the download_failed event at the analytics sink' },
    );
    assert.deepEqual(event.properties.type, 'test-whirl');
  } finally {
    await app.close();
    await servers.stop();
  }
});

test('with the content server down from the start the catalogue is in error and offers no download', async () => {
  const servers = await startRefusingServers('services-down');
  let app;
  try {
    await servers.contentDown();
    app = await startApp({
      name: 'services-down',
      env: { TUMBLORA_TEST_SERVICES: servicesFile(servers, 'services-down') },
    });
    await app.switchTo('main');
    const content = await waitFor(
      async () => {
        const held = await contentOf(app);
        return held.status === 'error' && held;
      },
      { what: 'the catalogue refresh to fail' },
    );
    assert.equal(typeof content.error, 'string');
    assert.ok(!JSON.stringify(content.toys).includes('test-whirl'));
    assert.equal(await textOf(app, '.catalog-status'), null);
  } finally {
    await app?.close();
    await servers.stop();
  }
});
