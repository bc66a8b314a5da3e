// The quick-controls window in the real program: the stand-in engine reports a right click on a
// toy, the window opens beside the toy's window, each key of the menu drives the stand-in's desk
// (the spinner's own actions included), "c" hands the toy to the toy box's inspector, and losing
// the focus closes the menu.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { sleep, startApp, waitFor } from './support/app.mjs';
import { texts, waitForDesk } from './support/page.mjs';

// Where the stand-in says its toy's window is and where the user clicked, in screen pixels.
const anchor = { screenX: 600, screenY: 400, windowX: 500, windowY: 330, windowWidth: 150, windowHeight: 150 };

// Every command line the stand-in receives.
const records = mkdtempSync(join(tmpdir(), 'tumblora-quick-'));
const commandsFile = join(records, 'engine-commands');

let app;

before(async () => {
  app = await startApp({
    name: 'quick-controls',
    inject: true,
    env: { TUMBLORA_STANDIN_TOYS: 'spinner', TUMBLORA_STANDIN_COMMANDS: commandsFile },
  });
  await app.switchTo('main');
  await waitForDesk(app, (s) => s.toys.length === 1, 'the stand-in spinner');
});

after(async () => {
  await app?.close();
  rmSync(records, { recursive: true, force: true });
});

const engineCommands = () =>
  existsSync(commandsFile)
    ? readFileSync(commandsFile, 'utf8')
        .trim()
        .split('\n')
        .map((line) => JSON.parse(line))
    : [];

const desk = async () => (await app.snapshot()).state;

// The engine reports a right click on `toyId`; gives once the menu window shows that toy's rows.
async function openMenu(toyId) {
  await app.switchTo('main');
  await app.engineSends({ event: 'toy_context_menu', toyId, ...anchor });
  await app.switchTo('menu');
  await waitFor(async () => (await app.invoke('menu_current')) === toyId, { what: `the menu open on toy ${toyId}` });
  await waitFor(() => app.execute("return document.querySelectorAll('.toy-menu .toy-menu-row').length > 0;"), {
    what: 'the menu rows',
  });
}

// WebDriver's code points for the named keys the menu knows.
const namedKeys = { ArrowRight: '\uE014', ArrowLeft: '\uE012', Escape: '\uE00C' };

// A key pressed and released, as the keyboard sends it to the focused window.
async function press(name) {
  const key = namedKeys[name] ?? name;
  await app.session.call('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
}

const menuClosed = () => app.run("return (await window.__TUMBLORA_BRIDGE__.invoke('menu_current')) == null;");

async function waitForMenuClosed(what) {
  await waitFor(menuClosed, { what });
  // The page hears "menu:closed" and empties.
  await waitFor(() => app.execute("return !document.querySelector('.toy-menu');"), { what: 'the menu to empty' });
}

test('a right click on a toy opens the quick controls beside it, sized to the menu', async () => {
  const [toy] = (await desk()).toys;
  await openMenu(toy.id);
  const rows = await texts(app, '.toy-menu .toy-menu-row .toy-menu-label');
  assert.deepEqual(rows, ['size', 'sound', 'spin', 'brake', 'glow', 'duplicate', 'hide', 'remove', 'customize']);

  const menu = await app.execute(
    "const r = document.querySelector('.toy-menu').getBoundingClientRect(); return [r.width, r.height, window.devicePixelRatio];",
  );
  const [width, height, scale] = menu;
  assert.equal(width, 236);
  const W = Math.ceil(width * scale);
  const H = Math.ceil(height * scale);
  // The screen of the virtual display (no desktop panels): right of the toy's window when it fits.
  const right = anchor.windowX + anchor.windowWidth + 8;
  const expected = { x: right, y: Math.max(0, anchor.screenY - 24), width: W, height: H };
  const rect = await waitFor(
    async () => {
      const r = await app.session.windowRect();
      return r.x === expected.x && r.y === expected.y && r.width === W && r.height === H && r;
    },
    { what: `the menu window at ${JSON.stringify(expected)}` },
  ).catch(async (error) => {
    throw new Error(`${error.message}; it is at ${JSON.stringify(await app.session.windowRect())}`);
  });
  assert.ok(rect);
});

// Each key of the menu, what the stand-in's desk shows afterwards, and whether the menu stays.
const keys = [
  {
    key: 's',
    then: 'ArrowRight',
    stays: true,
    check: (before, after) => after.toys[0].scale === 1.2 && before.toys[0].scale === 1,
  },
  { key: 'a', stays: true, check: (before, after) => after.toys[0].sound === !before.toys[0].sound },
  { key: 'A', stays: true, check: (before, after) => after.toys[0].sound === !before.toys[0].sound },
  {
    key: 'r',
    turnFirst: true,
    stays: false,
    check: (_before, after) => JSON.stringify(after.toys[0].rotation) === '[0,0,0,1]',
  },
  { key: 'd', stays: false, check: (before, after) => after.toys.length === before.toys.length + 1 },
  // A hidden toy cannot be right-clicked: it is shown again for the next steps.
  {
    key: 'h',
    stays: false,
    check: (_before, after) => after.toys[0].hidden === true,
    undo: (toy) => ({ kind: 'visibility', id: toy.id, hidden: false }),
  },
  { key: 'x', stays: false, lastToy: true, check: (before, after) => after.toys.length === before.toys.length - 1 },
];

test('each key of the menu drives the stand-in engine', async () => {
  for (const step of keys) {
    const label = `key ${step.key}${step.then ? ` then ${step.then}` : ''}`;
    let state = await desk();
    const toy = step.lastToy ? state.toys[state.toys.length - 1] : state.toys[0];
    if (step.turnFirst) {
      await app.invoke('engine_command', { command: { kind: 'orient', id: toy.id, rotation: [0, 0.6, 0, 0.8] } });
      state = await waitForDesk(app, (s) => s.toys[0].rotation[3] === 0.8, 'the toy turned');
    }
    await openMenu(toy.id);
    await press(step.key);
    if (step.then) await press(step.then);
    const before = step.lastToy ? { ...state, toys: state.toys } : state;
    await waitFor(async () => step.check(before, await desk()), { what: `${label} to change the desk` });
    if (step.stays) {
      await sleep(300);
      assert.equal(await app.invoke('menu_current'), toy.id, `${label} keeps the menu open`);
      await press('Escape');
    }
    await waitForMenuClosed(`the menu to close after ${label}`);
    if (step.undo) await app.invoke('engine_command', { command: step.undo(toy) });
  }
});

test('"c" hands the toy to the toy box inspector', async () => {
  const [toy] = (await desk()).toys;
  await openMenu(toy.id);
  await press('c');
  await waitForMenuClosed('the menu to close on customize');
  await app.switchTo('main');
  await waitFor(
    () =>
      app.execute(
        "return document.querySelector('.view-tabs button.active')?.textContent.startsWith('On Your Desktop') && " +
          "document.querySelector('.desktop-row.selected')?.getAttribute('aria-label');",
      ),
    { what: 'the toy box to show the toy in its inspector' },
  ).then((label) => assert.equal(label, 'Edit Spinner 1'));
});

test('the number keys run the toy\'s actions: a command closes the menu, a switch keeps it', async () => {
  const [toy] = (await desk()).toys;
  const glow = (state) => state.toys[0].actions.find((action) => action.id === 'glow').checked;
  const sent = (action) =>
    engineCommands().some((c) => c.kind === 'action' && c.id === toy.id && c.action === action);
  const glowValue = () =>
    app.execute(
      "return [...document.querySelectorAll('.toy-menu .toy-menu-row')]" +
        ".find((r) => r.querySelector('.toy-menu-label')?.textContent === 'glow')" +
        "?.querySelector('.toy-menu-value')?.textContent ?? null;",
    );

  // The stand-in's spinner has two commands (spin, brake) and a switch (glow), off at first.
  assert.equal(glow(await desk()), false);
  await openMenu(toy.id);
  assert.deepEqual(await texts(app, '.toy-menu .toy-menu-row kbd'), ['s', 'a', '1', '2', '3', 'd', 'h', 'x', 'c']);
  assert.equal(await glowValue(), 'off');
  await press('3');
  await waitFor(() => sent('glow'), { what: 'the switch action sent to the engine' });
  await waitForDesk(app, (s) => glow(s) === true, 'the switch on in the engine\'s state');
  await waitFor(async () => (await glowValue()) === 'on', { what: 'the menu to show the switch on' });
  await sleep(300);
  assert.equal(await app.invoke('menu_current'), toy.id, 'a switch keeps the menu open');

  await press('1');
  await waitFor(() => sent('spin'), { what: 'the command action sent to the engine' });
  await waitForMenuClosed('the menu to close after a command action');
});

test('losing the focus closes the menu', async () => {
  const [toy] = (await desk()).toys;
  await openMenu(toy.id);
  await sleep(500); // past the grace after showing
  // Another window takes the focus: the toy box, raised through the X server.
  const main = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Tumblora$'], { encoding: 'utf8' }).trim().split('\n')[0];
  execFileSync('xdotool', ['windowfocus', main]);
  await waitForMenuClosed('the menu to close when it loses the focus');
});
