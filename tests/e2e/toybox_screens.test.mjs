// Every state of the toy box window in the real program, at its opening size (1360x900) and at its
// minimum (880x650), photographed into the e2e artefacts for people to look at: the welcome, the
// library with a selection, a search, no matches, every model, a downloadable toy, a download under
// way and cancelled, help, each settings section, the desk, the design-name form, designs, and the
// empty views. Along the way, what only WebKitGTK shows: the search field has one clear button, a
// model chip keeps its focus ring when the arrow keys move through the models, and a toast never
// covers the inspector's main button.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { decodePng } from './support/png.mjs';
import { startApp, waitFor, sleep } from './support/app.mjs';
import { click, elements, type, waitForDesk, waitForText, waitForToast } from './support/page.mjs';
import { startServers, writeServicesFile } from './support/servers.mjs';

const sizes = [
  [1360, 900],
  [880, 650],
];
const folder = mkdtempSync(join(tmpdir(), 'tumblora-screens-'));
let servers;
let app;

// Gives the page `width` x `height`: the window's outer size is set, then corrected by what the
// page reports, until the page has the size asked for.
async function resize([width, height]) {
  let outer = { width, height };
  for (let attempt = 0; attempt < 5; attempt += 1) {
    await app.session.setWindowRect(outer);
    const inner = await waitFor(
      async () => {
        const [w, h] = await app.execute('return [window.innerWidth, window.innerHeight];');
        return { w, h };
      },
      { what: 'the page size' },
    );
    if (inner.w === width && inner.h === height) return;
    outer = { width: outer.width + width - inner.w, height: outer.height + height - inner.h };
    await sleep(100);
  }
  assert.deepEqual(await app.execute('return [window.innerWidth, window.innerHeight];'), [width, height]);
}

// Two frames drawn after the last change, so the screenshot shows it.
const settled = () => app.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');

// The current state at both sizes, as toybox-<name>-<width>x<height>.png.
async function photograph(name, check) {
  for (const size of sizes) {
    await resize(size);
    await settled();
    const shot = await app.screenshot(`toybox-${name}-${size.join('x')}`);
    assert.deepEqual([shot.width, shot.height], size);
    if (check) await check(size);
  }
  await resize(sizes[0]);
}

const rectOf = (css) =>
  app.execute(
    'const e = document.querySelector(arguments[0]); if (!e) return null;' +
      'const r = e.getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, height: r.height};',
    [css],
  );
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// The toast, when one shows, covers neither the inspector's main button nor the bottom-left notice.
async function toastCoversNothing(size) {
  const toast = await rectOf('.toast');
  assert.ok(toast, `a toast at ${size.join('x')}`);
  for (const css of ['.inspector-bottom button.primary', '.telemetry-ask']) {
    const other = await rectOf(css);
    if (other) assert.equal(overlap(toast, other), false, `${css} at ${size.join('x')}: ${JSON.stringify([toast, other])}`);
  }
}

const whirl = async () => ((await app.snapshot()).content?.toys ?? []).find((toy) => toy.id === 'test-whirl');

before(async () => {
  servers = await startServers(join(folder, 'servers'));
  const services = writeServicesFile(servers, join(folder, 'services.json'));
  app = await startApp({
    name: 'toybox-screens',
    env: { TUMBLORA_TEST_SERVICES: services, TUMBLORA_TEST_WELCOME: '1' },
  });
  await app.switchTo('main');
  await waitFor(async () => (await app.snapshot()).status === 'ready' && (await whirl())?.installed === false, {
    what: 'the served catalogue with the downloadable toy',
  });
  await waitFor(() => app.execute("return !!document.querySelector('section.welcome');"), { what: 'the welcome' });
});

after(async () => {
  await app?.close();
  await servers?.stop();
  rmSync(folder, { recursive: true, force: true });
});

test('the welcome, the library, a selection with its models', async () => {
  await photograph('welcome');
  await click(app, 'section.welcome button', 'Got it');
  await waitFor(async () => !(await app.execute("return !!document.querySelector('section.welcome');")), {
    what: 'the welcome to go',
  });
  await photograph('library');
  await click(app, '.toy-card[aria-label="Select Clicker"]');
  await waitForText(app, '.inspector h2', 'Clicker');
  await photograph('library-selection');
  await click(app, '.toy-card[aria-label="Select Spinner"]');
  await waitFor(() => app.execute("return document.querySelectorAll('.version-choice').length > 1;"), {
    what: 'the spinner models',
  });
  await photograph('library-models');
});

test('a model chip keeps its focus ring while the arrow keys move through the models', async () => {
  const [checked] = await elements(app, '.version-choice input:checked');
  await app.session.sendKeys(checked, '\uE014');
  const ring = () =>
    app.execute(
      "const e = document.activeElement; const chip = e?.closest('.version-choice');" +
        'return chip ? [e.type, getComputedStyle(chip).outlineStyle, getComputedStyle(chip).outlineWidth] : null;',
    );
  const first = await waitFor(ring, { what: 'the focus on a model' });
  assert.deepEqual(first, ['radio', 'solid', '2px']);
  const [focused] = await elements(app, '.version-choice input:focus');
  await app.session.sendKeys(focused, '\uE014');
  assert.deepEqual(await ring(), ['radio', 'solid', '2px']);
  await photograph('library-models-keyboard');
  // A pointer press on a model puts the ring away again.
  await click(app, '.version-choice input');
  assert.equal(
    await app.execute("return getComputedStyle(document.querySelector('.version-choice')).outlineStyle;"),
    'none',
  );
});

test('a search shows one clear button: the page\'s own', async () => {
  await type(app, '#toy-search', 'spin');
  await waitFor(() => app.execute("return !!document.querySelector('button[aria-label=\"Clear search\"]');"), {
    what: 'Clear search',
  });
  await settled();
  const field = await rectOf('#toy-search');
  const shot = await app.screenshot('toybox-search-field', {
    crop: { x: field.x + field.width - 28, y: field.y + 4, width: 26, height: field.height - 8 },
  });
  const image = decodePng((await import('node:fs')).readFileSync(shot.path));
  // The field's right end holds nothing but the pill's dark background: no cancel icon of the
  // engine's own beside "Clear search".
  let brightest = 0;
  for (const row of image.rows) {
    for (let at = 0; at < row.length; at += image.channels) {
      brightest = Math.max(brightest, row[at], row[at + 1], row[at + 2]);
    }
  }
  assert.ok(brightest < 0x40, `something is drawn at the field's right end (brightest ${brightest})`);
  await photograph('search');
  await app.execute("const f = document.querySelector('#toy-search'); f.select();");
  await type(app, '#toy-search', 'zzqx');
  await waitForText(app, '.library-empty h2', 'No matching toys.');
  await photograph('no-matches');
  await click(app, '.library-empty button', 'Show all toys');
});

test('every model, a downloadable toy, its download under way and cancelled', async () => {
  await click(app, '.library-toolbar input[role="switch"]');
  await photograph('every-model');
  await click(app, '.toy-card[title="Model: Test Whirl"]');
  await waitForText(app, '.inspector-bottom button.primary', 'Download & Add');
  await photograph('downloadable');
  servers.send('hold model');
  try {
    await click(app, '.inspector-bottom button.primary', 'Download & Add');
    await waitFor(async () => (await whirl())?.phase === 'downloading', { what: 'the download under way' });
    await photograph('downloading');
    await click(app, '.inspector-bottom button', 'Cancel Download');
    await waitForText(app, '.toast.toast-error span', 'Download cancelled', { timeoutMs: 20000 });
  } finally {
    servers.send('release model');
  }
  await photograph('download-cancelled', toastCoversNothing);
  await click(app, '.toast button[aria-label="Dismiss notification"]');
  await click(app, '.library-toolbar input[role="switch"]');
});

test('help and each settings section', async () => {
  await click(app, '.app-header button[aria-label="How to play"]');
  await photograph('help');
  await click(app, '.help-panel button[aria-label="Close help"]');
  await click(app, '.app-header button[aria-label="Settings"]');
  for (const section of ['general', 'toys', 'help', 'about']) {
    await click(app, `#settings-tab-${section}`);
    await waitFor(
      () => app.execute(`return document.querySelector('#settings-tab-${section}').getAttribute('aria-selected') === 'true';`),
      { what: `the ${section} section` },
    );
    await photograph(`settings-${section}`);
  }
  // Tab and Shift+Tab go round the sheet's controls and never reach the window behind it.
  const volume = () => app.execute("return document.querySelector('.master-volume input[type=\"range\"]').value;");
  const before = await volume();
  const inSheet = () => app.execute("return !!document.activeElement?.closest('[role=\"dialog\"]');");
  for (const [name, press] of [['Tab', '\uE004'], ['Shift+Tab', ['\uE008', '\uE004']]]) {
    for (let count = 1; count <= 20; count += 1) {
      await app.session.pressKeys([press]);
      assert.equal(await inSheet(), true, `after ${count} presses of ${name}`);
    }
  }
  await app.session.pressKeys(['\uE014', '\uE013']);
  assert.equal(await volume(), before);
  await click(app, '.settings-sheet .sheet-close');
});

test('the desk, the design-name form, a saved design and the empty views', async () => {
  await click(app, '.view-tabs button', 'On Your Desktop');
  const [placed] = (await waitForDesk(app, (state) => state.toys.length === 1, 'the welcome toy')).toys;
  await app.invoke('engine_command', { command: { kind: 'size', id: placed.id, scale: 1.5 } });
  await waitForDesk(app, (state) => state.toys[0]?.scale === 1.5, 'the bigger toy');
  await click(app, '.desktop-row');
  await photograph('desktop');
  const removeBefore = await rectOf('.instance-actions button[aria-label="Remove Toy"]');
  await click(app, '.instance-actions button[aria-label="Save as Design"]');
  await waitFor(() => app.execute("return !!document.querySelector('form.save-design input');"), { what: 'the name form' });
  assert.deepEqual(await rectOf('.instance-actions button[aria-label="Remove Toy"]'), removeBefore);
  await photograph('save-design-form');
  await click(app, 'form.save-design button[type="submit"]');
  await waitForToast(app, 'Saved “My Spinner” to Your Designs.');
  await photograph('design-saved', toastCoversNothing);
  await click(app, '.view-tabs button', 'Your Designs');
  await waitFor(() => app.execute("return document.querySelectorAll('.toy-grid .toy-card').length === 1;"), {
    what: 'the saved design',
  });
  await photograph('designs');
  await click(app, '.view-tabs button', 'On Your Desktop');
  await click(app, '.instance-actions button[aria-label="Remove Toy"]');
  await waitForDesk(app, (state) => state.toys.length === 0, 'the toy removed');
  await waitFor(() => app.execute("return !!document.querySelector('.workspace.solo');"), { what: 'the empty desk' });
  await photograph('desktop-empty');
  await app.invoke('designs_delete', { id: (await app.invoke('designs_list'))[0].id });
  await click(app, '.view-tabs button', 'Your Designs');
  await waitFor(() => app.execute("return !!document.querySelector('.workspace.solo');"), { what: 'no designs' });
  await photograph('designs-empty');
});
