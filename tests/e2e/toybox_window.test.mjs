// The toy box window in the real program with the stand-in engine, on a first run: its size, the
// library of built-in toys, the welcome toy on the desk list, start at login, and a screenshot of
// the real window. (The support form and the catalogue status line run against the loopback
// servers in service_servers.test.mjs.)
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startApp, waitFor } from './support/app.mjs';
import { click, texts, waitForDesk, waitForText } from './support/page.mjs';

const familiesDir = fileURLToPath(new URL('../../content/families/', import.meta.url));
// The families with a built-in toy: the library before any catalogue is downloaded.
const familyNames = readdirSync(familiesDir)
  .filter((file) => file.endsWith('.json'))
  .map((file) => JSON.parse(readFileSync(join(familiesDir, file), 'utf8')))
  .filter((family) => family.toys?.length > 0)
  .map((family) => family.name);

let app;

before(async () => {
  app = await startApp({ name: 'toybox-window', env: { TUMBLORA_TEST_WELCOME: '1' } });
  await app.switchTo('main');
});

after(async () => {
  await app?.close();
});

test('the main window opens at its size on the live snapshot: built-in toys, the welcome toy on the desk', async () => {
  assert.deepEqual(await app.execute('return [window.innerWidth, window.innerHeight];'), [1360, 900]);

  const cards = await waitFor(
    async () => {
      const names = await texts(app, '.toy-grid .toy-card-name');
      return names.length === familyNames.length && names;
    },
    { what: 'a library card for each built-in family' },
  );
  assert.deepEqual([...cards].sort(), [...familyNames].sort());

  // A first run places the welcome spinner and says hello.
  const desk = await waitForDesk(app, (state) => state.toys.length === 1, 'the welcome toy on the desk');
  assert.equal(desk.toys[0].type, 'spinner');
  await waitFor(() => app.execute("return !!document.querySelector('section.welcome');"), { what: 'the welcome panel' });
  await click(app, '.view-tabs button', 'On Your Desktop');
  await waitForText(app, '.view-tabs button.active .count-badge', '1');
  assert.deepEqual(await texts(app, '.desktop-row strong'), ['Spinner 1']);
  assert.equal(
    await app.execute("return document.querySelector('.desktop-row').getAttribute('aria-label');"),
    'Edit Spinner 1',
  );
});

test('a screenshot of the real window is kept', async () => {
  await click(app, '.view-tabs button', 'Library');
  await waitFor(() => app.execute("return document.querySelectorAll('.toy-grid .toy-card').length > 0;"), {
    what: 'the library',
  });
  const shot = await app.screenshot('toybox-window-library');
  assert.deepEqual({ width: shot.width, height: shot.height }, { width: 1360, height: 900 });
});

test('the settings sheet turns start at login on and off: the autostart file appears and goes', async () => {
  const entry = join(app.profile.config, 'autostart', 'tumblora.desktop');
  assert.equal(existsSync(entry), false);
  await click(app, '.app-header button[aria-label="Settings"]');
  await waitFor(
    () => app.execute("return document.querySelector('#settings-tab-general')?.getAttribute('aria-selected') === 'true';"),
    { what: 'the General section' },
  );
  const switchState = () =>
    app.execute(
      "return [...document.querySelectorAll('label.toggle-control')].find((l) => l.textContent.includes('Open at login'))" +
        "?.querySelector('input[role=\"switch\"]').checked ?? null;",
    );
  assert.equal(await switchState(), false);

  await click(app, 'label.toggle-control', 'Open at login');
  await waitFor(() => existsSync(entry), { what: 'the autostart file' });
  await waitFor(async () => (await switchState()) === true, { what: 'the switch to show on' });
  const text = readFileSync(entry, 'utf8');
  assert.match(text, /^Exec=.*tumblora.* --autostart$/m);
  assert.equal((await app.snapshot()).launchAtLogin, true);

  await click(app, 'label.toggle-control', 'Open at login');
  await waitFor(() => !existsSync(entry), { what: 'the autostart file to go' });
  await waitFor(async () => (await switchState()) === false, { what: 'the switch to show off' });
  assert.equal((await app.snapshot()).launchAtLogin, false);
});
