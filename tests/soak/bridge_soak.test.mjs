// Long use of the real program under a window manager: the toy box closed with Alt+F4 and opened
// again by a second start, over and over, and thousands of page calls of every answer shape, large
// ones back to back. A fault in the web engine's own heap shows only after many calls and
// reopenings; the sanitizers do not see inside it.
//
// The engine is also ended over and over while page commands to it are on their way, and started
// again: each end closes one connection, and each start hands the next to whoever reads it.
//
// TUMBLORA_SOAK_CALLS (2000) calls of each shape, TUMBLORA_SOAK_REOPENINGS (30) reopenings,
// TUMBLORA_SOAK_RESTARTS (15) engine ends.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startApp, waitFor } from '../e2e/support/app.mjs';
import {
  artifactDir,
  processesOfProfile,
  processName,
  programEnvironment,
  programPath,
} from '../e2e/support/program.mjs';
import { startServers, writeServicesFile } from '../e2e/support/servers.mjs';

const CALLS = Number(process.env.TUMBLORA_SOAK_CALLS ?? 2000);
const REOPENINGS = Number(process.env.TUMBLORA_SOAK_REOPENINGS ?? 30);
const RESTARTS = Number(process.env.TUMBLORA_SOAK_RESTARTS ?? 15);
const BATCH = 25;

const folder = mkdtempSync(join(tmpdir(), 'tumblora-soak-'));
let windowManager;
let servers;
let app;
let environment;

// Starts openbox on this display unless a window manager already runs there.
async function ensureWindowManager() {
  const managed = () => {
    try {
      return /window id/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).toString());
    } catch {
      return false;
    }
  };
  if (managed()) return null;
  const child = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await waitFor(managed, { what: 'openbox to manage the display' });
  return child;
}

// Ends the openbox this run started and waits for it to let the display go, so that a run right
// after this one finds the display as this one found it.
async function stopWindowManager() {
  if (!windowManager || windowManager.exitCode !== null || windowManager.signalCode !== null) return;
  const ended = new Promise((resolve) => windowManager.once('exit', resolve));
  windowManager.kill();
  await ended;
}

// The program's own process (not the engine, not the web processes).
function programPid() {
  return processesOfProfile(app.profile).find((pid) => processName(pid) === 'tumblora' &&
      readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0')[0] === programPath);
}

// The engine's process: the stand-in, started by the program.
function enginePid() {
  return processesOfProfile(app.profile).find((pid) => processName(pid) === 'tumblora' &&
      readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0')[0] !== programPath);
}

function assertAlive(when) {
  assert.ok(programPid(), `the program ended ${when} (its output is in e2e-artifacts/soak.log)`);
}

// Runs `step`; when it fails, a program that has ended is the failure to report.
async function whileAlive(when, step) {
  try {
    return await step();
  } catch (error) {
    assertAlive(when);
    throw error;
  }
}

// Lines the pages wrote to the console as errors, and the web engine's own failures.
function loggedErrors() {
  const log = readFileSync(join(artifactDir, 'soak.log'), 'utf8');
  return log.split('\n').filter((line) => /CONSOLE (JS )?ERROR|pas panic|Segmentation fault/.test(line));
}

// Each answer shape: a call, and the check of its answer (a text naming what is wrong, or null).
const shapes = {
  null: `[() => bridge.invoke('menu_current'), (a) => a === null ? null : 'not null']`,
  smallObject: `[() => bridge.invoke('engine_command', {command: {kind: 'master', enabled: true, volume: 0.5}}),
      (a) => a && a.ok === true ? null : 'not ok']`,
  snapshot: `[() => bridge.invoke('engine_snapshot'),
      (a) => a && a.status === 'ready' && Array.isArray(a.state.toys) && a.content.toys.length > 0 &&
          typeof a.version === 'number' ? null : 'not the ready snapshot']`,
  largeImage: `[() => bridge.invoke('content_image', {name: imageName}),
      (a) => typeof a === 'string' && a.startsWith('data:image/png;base64,') && a.length > 1300000 &&
          (first ??= a) === a ? null : 'not the image']`,
  refusal: `[() => bridge.invoke('content_image', {name: 7}).then(() => 'resolved', (e) => e),
      (a) => typeof a === 'string' && a.startsWith('invalid args') ? null : 'not the refusal']`,
  engineRefusal: `[() => bridge.invoke('engine_command', {command: {kind: 'size', id: toyId, scale: 1.2}}),
      (a) => a && a.ok === false ? null : 'not refused']`,
};

// Runs `count` calls of each named shape in the current window, interleaved, in batches; gives
// the number of calls made and the first wrong answers.
async function callShapes(names, count, { imageName, toyId }) {
  const table = `{${names.map((name) => `${JSON.stringify(name)}: ${shapes[name]}`).join(',\n')}}`;
  let made = 0;
  const wrong = [];
  for (let done = 0; done < count; done += BATCH) {
    const batch = Math.min(BATCH, count - done);
    const result = await app.run(`
      const [imageName, toyId, batch] = arguments;
      const bridge = window.__TUMBLORA_BRIDGE__;
      let first;
      const table = ${table};
      let made = 0;
      const wrong = [];
      for (let i = 0; i < batch; ++i) {
        for (const [name, [call, check]] of Object.entries(table)) {
          let answer;
          try {
            answer = await call();
          } catch (error) {
            answer = {rejected: String(error)};
          }
          const problem = check(answer);
          ++made;
          if (problem && wrong.length < 5) {
            wrong.push([name, problem, JSON.stringify(answer)?.slice(0, 200)]);
          }
        }
      }
      return {made, wrong};`, [imageName, toyId, batch]);
    made += result.made;
    wrong.push(...result.wrong);
    if (wrong.length) break;
  }
  return { made, wrong };
}

async function pageReady() {
  await app.switchTo('main', { timeoutMs: 20000 });
  return waitFor(
    async () => {
      const s = await app.snapshot();
      const toy = s.content?.toys?.find((entry) => entry.id === 'test-whirl');
      return s.status === 'ready' && s.state.toys.length > 0 && toy?.image &&
          { imageName: toy.image.replace(/^pack:/, ''), toyId: s.state.toys[0].id };
    },
    { timeoutMs: 30000, what: 'the ready engine and the served toy with its preview' },
  );
}

function mainWindowIds() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(programPid()),
      '--name', '^Tumblora$']).toString().trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

// Alt+F4 on the toy box through the window manager, then a second start of the program, which
// hands its start to the running one: the toy box opens again with a new page. Calls of several
// kinds are left unanswered in the page as it closes, so that their answers race the window's end.
async function reopenToyBox() {
  const [id] = await waitFor(() => mainWindowIds().length && mainWindowIds(), {
    what: 'the toy box on screen',
  });
  await app.run(`
    const bridge = window.__TUMBLORA_BRIDGE__;
    for (let i = 0; i < 20; ++i) {
      bridge.invoke('engine_command', {command: {kind: 'master', enabled: true, volume: 0.5}});
      bridge.invoke('engine_command', {command: {kind: 'size', id: '0', scale: 1.2}});
      bridge.invoke('engine_snapshot');
      bridge.invoke('menu_current');
    }
    return true;`);
  execFileSync('xdotool', ['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4']);
  await waitFor(() => mainWindowIds().length === 0, { what: 'Alt+F4 to close the toy box' });
  const second = spawn(programPath, [], { env: environment, stdio: 'ignore' });
  const code = await new Promise((resolve) => second.once('exit', resolve));
  assert.equal(code, 0, 'the second start hands over and ends with 0');
  await waitFor(() => mainWindowIds().length, { timeoutMs: 20000, what: 'the toy box to open again' });
}

before(async () => {
  windowManager = await ensureWindowManager();
  servers = await startServers(join(folder, 'servers'), {
    env: { TUMBLORA_E2E_LARGE_PREVIEW: '1' },
  });
  const services = writeServicesFile(servers, join(folder, 'services.json'));
  const env = {
    TUMBLORA_TEST_SERVICES: services,
    TUMBLORA_STANDIN_TOYS: 'spinner',
    TUMBLORA_STANDIN_REFUSE: 'size',
  };
  app = await startApp({ name: 'soak', env });
  environment = programEnvironment(app.profile, { TUMBLORA_AUTOMATION: '1', ...env });
});

after(async () => {
  await app?.close();
  await servers?.stop();
  await stopWindowManager();
  rmSync(folder, { recursive: true, force: true });
});

test(`${CALLS} calls of every answer shape leave the program running and every answer right`, async () => {
  const names = Object.keys(shapes);
  const { made, wrong } = await whileAlive('during the calls',
    async () => callShapes(names, CALLS, await pageReady()));
  assert.deepEqual(wrong, []);
  assert.equal(made, CALLS * names.length);
  assertAlive('during the calls');
  assert.deepEqual(loggedErrors(), []);
});

test(`the toy box closed and opened again ${REOPENINGS} times keeps answering`, async () => {
  for (let round = 1; round <= REOPENINGS; ++round) {
    const { wrong } = await whileAlive(`at reopening ${round}`, async () => {
      await reopenToyBox();
      return callShapes(['snapshot', 'largeImage', 'engineRefusal'], 10, await pageReady());
    });
    assert.deepEqual(wrong, [], `answers after reopening ${round}`);
  }
  assertAlive('after the reopenings');
  assert.deepEqual(loggedErrors(), []);
});

test(`the engine ended ${RESTARTS} times amid page commands and started again keeps answering`, async () => {
  // What a command may get while its engine ends: the engine's own answer, or one of the texts for
  // an engine that is gone.
  const allowed = new Set(['Your toys are restarting. Try again in a moment.',
    'Your toys stopped unexpectedly.']);
  for (let round = 1; round <= RESTARTS; ++round) {
    const { unexpected, wrong } = await whileAlive(`at engine end ${round}`, async () => {
      await pageReady();
      const ended = enginePid();
      const burst = app.run(`
        const bridge = window.__TUMBLORA_BRIDGE__;
        const calls = [];
        for (let i = 0; i < 80; ++i) {
          calls.push(bridge.invoke('engine_command', {command: {kind: 'master', enabled: true, volume: 0.5}})
              .catch((e) => ({rejected: String(e)})));
        }
        return Promise.all(calls);`);
      process.kill(ended, 'SIGKILL');
      const answers = await burst;
      const unexpected = answers.filter((a) => !(a?.ok === true || allowed.has(a?.error)));
      // Started again by the supervision, or else by the page, as the user would.
      await waitFor(() => enginePid() !== ended, { what: 'the ended engine to go' });
      await app.run('return window.__TUMBLORA_BRIDGE__.invoke("engine_restart").then(() => true);');
      const after = await callShapes(['smallObject', 'snapshot'], 10, await pageReady());
      assert.notEqual(enginePid(), ended, 'a new engine runs');
      return { unexpected, wrong: after.wrong };
    });
    assert.deepEqual(unexpected, [], `answers around engine end ${round}`);
    assert.deepEqual(wrong, [], `answers after engine end ${round}`);
  }
  assertAlive('after the engine ends');
  assert.deepEqual(loggedErrors(), []);
});
