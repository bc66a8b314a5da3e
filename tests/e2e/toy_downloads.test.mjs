// A downloadable toy in the real program, served by the loopback content server under the test
// authority (tests/e2e/e2e_servers): "Download & Add" downloads it first, shows the progress, then
// places it; removing the download takes its toys off the desk; a download cancelled half-way ends
// its add with "Download cancelled" and leaves nothing behind.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startApp, waitFor } from './support/app.mjs';
import { click, waitForDesk, waitForText, waitForToast } from './support/page.mjs';
import { startServers, writeServicesFile } from './support/servers.mjs';

const folder = mkdtempSync(join(tmpdir(), 'tumblora-downloads-'));
let servers;
let app;

const whirl = async () =>
  ((await app.snapshot()).content?.toys ?? []).find((toy) => toy.id === 'test-whirl');

before(async () => {
  servers = await startServers(join(folder, 'servers'));
  const services = writeServicesFile(servers, join(folder, 'services.json'));
  app = await startApp({ name: 'toy-downloads', env: { TUMBLORA_TEST_SERVICES: services } });
  await app.switchTo('main');
  await waitFor(async () => (await app.snapshot()).status === 'ready' && (await whirl())?.installed === false, {
    what: 'the served catalogue with the downloadable toy',
  });
});

after(async () => {
  await app?.close();
  await servers?.stop();
  rmSync(folder, { recursive: true, force: true });
});

test('"Download & Add" downloads the toy first, with its progress, then places it', async () => {
  // Every model on: the downloadable toy has a card of its own.
  await click(app, '.library-toolbar input[role="switch"]');
  await click(app, '.toy-card[title="Model: Test Whirl"]');
  await waitForText(app, '.inspector-bottom button.primary', 'Download & Add');

  // Every snapshot the page hears while the download runs: the phases of the toy it went through.
  await app.run(`
    window.__whirlPhases = [];
    await window.__TUMBLORA_BRIDGE__.listen('engine:snapshot', (snapshot) => {
      const toy = snapshot?.content?.toys?.find((entry) => entry.id === 'test-whirl');
      if (toy) window.__whirlPhases.push([toy.phase, toy.progress]);
    });`);
  await click(app, '.inspector-bottom button.primary');
  await waitForToast(app, 'Test Whirl added to your desktop.', { timeoutMs: 20000 });
  const phases = await app.execute('return window.__whirlPhases;');
  const names = phases.map(([phase]) => phase);
  assert.ok(names.includes('downloading'), JSON.stringify(phases));
  assert.ok(names.indexOf('downloading') < names.lastIndexOf('installed'), JSON.stringify(phases));
  assert.equal((await whirl()).installed, true);
  const state = await waitForDesk(app, (s) => s.toys.some((toy) => toy.type === 'test-whirl'), 'the whirl placed');
  assert.deepEqual(
    state.toys.map((toy) => toy.type),
    ['test-whirl'],
  );
});

test('deleting the download takes two clicks and its toys leave the desk', async () => {
  await click(app, '.inspector-bottom .delete-download', 'Delete download');
  await waitForText(app, '.inspector-bottom .delete-download', 'Delete download and its toys on the desktop');
  await click(app, '.inspector-bottom .delete-download', 'Delete download and its toys on the desktop');
  await waitForToast(app, 'Download deleted. You can download it again any time.');
  await waitFor(async () => (await whirl())?.installed === false, { what: 'the download to be gone' });
  await waitForDesk(app, (s) => s.toys.length === 0, 'the whirl off the desk');
  await waitForText(app, '.inspector-bottom button.primary', 'Download & Add');
  // The engine's preview of the deleted type stays behind; its editing controls do not.
  assert.equal((await app.snapshot()).state.preview?.type, 'test-whirl');
  assert.deepEqual(
    await app.execute(
      "return [document.querySelectorAll('.inspector .inspector-section').length," +
        " !!document.querySelector('.inspector button[aria-label=\"Save look\"]')];",
    ),
    [0, false],
  );
});

test('a download cancelled half-way ends its add with "Download cancelled" and installs nothing', async () => {
  servers.send('hold model');
  try {
    await click(app, '.inspector-bottom button.primary', 'Download & Add');
    await waitFor(async () => (await whirl())?.phase === 'downloading', { what: 'the download under way' });
    await click(app, '.inspector-bottom button', 'Cancel Download');
    await waitForText(app, '.toast.toast-error span', 'Download cancelled', { timeoutMs: 20000 });
  } finally {
    servers.send('release model');
  }
  await waitFor(async () => !['downloading', 'verifying'].includes((await whirl())?.phase), {
    what: 'the download to end',
  });
  assert.equal((await whirl()).installed, false);
  const { state } = await app.snapshot();
  assert.deepEqual(state.toys, []);
});
