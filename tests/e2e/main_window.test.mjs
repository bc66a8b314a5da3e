// The real program through WebDriver with the stand-in engine: the main window at its size, the
// page on the live snapshot, both windows as handles, and a screenshot of the real window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { startApp, waitFor } from './support/app.mjs';
import { pngSize } from './support/png.mjs';

let app;

before(async () => {
  app = await startApp({ name: 'main-window', inject: true, env: { TUMBLORA_STANDIN_TOYS: 'spinner' } });
});

after(async () => {
  await app?.close();
});

test('the main window opens at its configured size', async () => {
  await app.switchTo('main');
  assert.equal(await app.session.url(), 'tumblora://localhost/index.html');
  assert.equal(await app.session.title(), 'Tumblora');
  const inner = await app.execute('return [window.innerWidth, window.innerHeight];');
  assert.deepEqual(inner, [1360, 900]);
});

test('the page gets the live snapshot and the engine turns it ready', async () => {
  await app.switchTo('main');
  const snapshot = await waitFor(
    async () => {
      const s = await app.snapshot();
      return s.status === 'ready' && s.state.toys.length === 1 && s;
    },
    { what: 'the stand-in engine to be ready with its toy' },
  );
  assert.equal(snapshot.appVersion, app.session.capabilities.browserVersion);
  // The page itself follows the snapshot: it renders, and whatever status it shows reads ready.
  await waitFor(
    () =>
      app.execute(`
        const root = document.getElementById('root');
        const status = document.querySelector('[data-status]');
        return typeof window.twirlo === 'object' && root.childElementCount > 0 &&
            (!status || status.dataset.status === 'ready');`),
    { what: "the page to show the ready engine (its console is in e2e-artifacts/main-window.log)" },
  );
});

test('both windows are window handles once the quick controls exist', async () => {
  await app.switchTo('main');
  const { state } = await app.snapshot();
  const toyId = state.toys[0].id;
  // A right click on the toy, as the engine reports it, makes the quick-controls window.
  await app.engineSends({
    event: 'toy_context_menu',
    toyId,
    screenX: 600,
    screenY: 400,
    windowX: 500,
    windowY: 330,
    windowWidth: 150,
    windowHeight: 150,
  });
  await app.switchTo('menu');
  assert.equal(await app.session.url(), 'tumblora://localhost/index.html?menu');
  assert.equal(await app.execute('return typeof window.twirlo;'), 'object');
  assert.equal(await app.invoke('menu_current'), toyId);
  const windows = await app.windows();
  assert.deepEqual(Object.keys(windows).sort(), ['main', 'menu']);
  assert.notEqual(windows.main, windows.menu);
});

test('a screenshot of the real main window is kept', async () => {
  await app.switchTo('main');
  const shot = await app.screenshot('main-window');
  assert.deepEqual({ width: shot.width, height: shot.height }, { width: 1360, height: 900 });
  const corner = await app.screenshot('main-window-corner', {
    crop: { x: 0, y: 0, width: 200, height: 100 },
  });
  assert.deepEqual(pngSize(readFileSync(corner.path)), { width: 200, height: 100 });
});
