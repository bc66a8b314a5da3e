// The toy box window in the real program with the stand-in engine, on a first run: its size, the
// library of built-in toys, the welcome toy on the desk list, start at login, the support form
// against a loopback form server, and a screenshot of the real window.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startApp, waitFor } from './support/app.mjs';
import { buildSetting, click, texts, type, waitForDesk, waitForText } from './support/page.mjs';

const familiesDir = fileURLToPath(new URL('../../content/families/', import.meta.url));
// The families with a built-in toy: the library before any catalogue is downloaded.
const familyNames = readdirSync(familiesDir)
  .filter((file) => file.endsWith('.json'))
  .map((file) => JSON.parse(readFileSync(join(familiesDir, file), 'utf8')))
  .filter((family) => family.toys?.length > 0)
  .map((family) => family.name);

// The support form posts to the build's form address; a test build may point it at loopback.
const supportUrl = buildSetting('TUMBLORA_SUPPORT_URL') ?? '';
const loopbackForm = /^http:\/\/127\.0\.0\.1:\d+\//.test(supportUrl) ? new URL(supportUrl) : null;

// The loopback form service: each post is kept and answered with the next queued reply.
const form = { posts: [], replies: [], server: null };

let app;

before(async () => {
  if (loopbackForm) {
    form.server = createServer((request, response) => {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        form.posts.push({ method: request.method, path: request.url, headers: request.headers, body });
        const reply = form.replies.shift() ?? { success: true };
        response.writeHead(200, { 'content-type': 'application/json' });
        response.end(JSON.stringify(reply));
      });
    });
    await new Promise((resolve, reject) => {
      form.server.once('error', reject);
      form.server.listen(Number(loopbackForm.port), '127.0.0.1', resolve);
    });
  }
  app = await startApp({ name: 'toybox-window', env: { TUMBLORA_TEST_WELCOME: '1' } });
  await app.switchTo('main');
});

after(async () => {
  await app?.close();
  form.server?.close();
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

test('the support form sends to the form service and shows its refusal, keeping what was typed', {
  skip: !loopbackForm && 'this build sends support messages to its real form service',
}, async () => {
  if (!(await app.execute("return !!document.querySelector('.settings-sheet');"))) {
    await click(app, '.app-header button[aria-label="Settings"]');
  }
  await click(app, '#settings-tab-help');
  form.replies.push({ success: false, message: 'Our mailbox is full today.' });
  await type(app, '.support-form input[type="email"]', 'ada@example.org');
  await type(app, '.support-form textarea', 'The knob squeaks.');
  await click(app, '.support-form button[type="submit"]');
  await waitForText(app, '.support-form [role="alert"]', 'Our mailbox is full today.');
  assert.deepEqual(
    await app.execute(
      "return [document.querySelector('.support-form input[type=\"email\"]').value, document.querySelector('.support-form textarea').value];",
    ),
    ['ada@example.org', 'The knob squeaks.'],
  );
  assert.equal(form.posts.length, 1);
  const post = form.posts[0];
  assert.equal(post.method, 'POST');
  assert.equal(post.path, loopbackForm.pathname);
  const body = JSON.parse(post.body);
  assert.equal(body.email, 'ada@example.org');
  assert.equal(body.message, 'The knob squeaks.');
  assert.equal(body._subject, 'Tumblora support (app)');

  // Sent again, it is accepted: the form gives way to the thanks.
  await click(app, '.support-form button[type="submit"]');
  await waitFor(async () => (await texts(app, '.settings-sheet [role="status"]')).includes("Thanks, it's sent. We reply by email."), {
    what: 'the thanks',
  });
  assert.equal(form.posts.length, 2);

  await click(app, '.sheet-close');
  await waitFor(() => app.execute("return !document.querySelector('.settings-sheet');"), { what: 'the sheet to close' });
});
