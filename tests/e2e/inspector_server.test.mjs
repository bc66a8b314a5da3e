// WebKitGTK serves its inspector (any script in the page) on a TCP port whenever
// WEBKIT_INSPECTOR_SERVER or WEBKIT_INSPECTOR_HTTP_SERVER is set. The program removes both before
// its windows exist, unless a test build's run asked for automation: then (and only then) it
// listens, which also shows that this test sees such a server.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  endProfile,
  listeningPorts,
  makeProfile,
  processTree,
  programEnvironment,
  programPath,
  sleep,
  waitFor,
} from './support/program.mjs';

const automationBuilt = process.env.TUMBLORA_AUTOMATION_BUILT === '1';

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The port of the engine's control connection, which the program listens on while the engine
// runs: the stand-in records the arguments it was started with.
function enginePorts(record) {
  return readFileSync(record, 'utf8')
    .trim()
    .split('\n')
    .flatMap((line) => JSON.parse(line).arguments)
    .filter((argument) => argument.startsWith('--control-port='))
    .map((argument) => Number(argument.slice('--control-port='.length)));
}

// Starts the program with `env`, waits until the stand-in engine is connected and the page has
// loaded, and gives the TCP ports the program's processes listen on, but the engine's.
async function portsOfARun(env) {
  const profile = makeProfile();
  const commands = join(profile.root, 'engine-commands');
  const record = join(profile.root, 'engine-starts');
  const program = spawn(programPath, [], {
    env: programEnvironment(profile, {
      TUMBLORA_STANDIN_COMMANDS: commands,
      TUMBLORA_STANDIN_RECORD: record,
      ...env,
    }),
    stdio: 'ignore',
  });
  try {
    // The engine asks for content after it connects: by then the window and its page exist.
    await waitFor(() => existsSync(commands) && readFileSync(commands, 'utf8').length > 0, {
      timeoutMs: 20000,
      what: 'the engine to be connected',
    });
    await waitFor(() => processTree(program.pid).length >= 3, { what: 'the web processes' });
    await sleep(500);
    const engine = enginePorts(record);
    assert.equal(engine.length, 1);
    return listeningPorts(processTree(program.pid)).filter((port) => !engine.includes(port));
  } finally {
    await endProfile(profile);
  }
}

for (const variable of ['WEBKIT_INSPECTOR_SERVER', 'WEBKIT_INSPECTOR_HTTP_SERVER']) {
  test(`with ${variable} set the program listens on no TCP port`, async () => {
    const port = await freePort();
    const ports = await portsOfARun({ [variable]: `127.0.0.1:${port}`, TUMBLORA_AUTOMATION: null });
    assert.deepEqual(ports, []);
  });

  test(`${variable} is removed even when automation is asked for, in a build without it`, {
    skip: automationBuilt && 'this build allows automation',
  }, async () => {
    const port = await freePort();
    const ports = await portsOfARun({ [variable]: `127.0.0.1:${port}`, TUMBLORA_AUTOMATION: '1' });
    assert.deepEqual(ports, []);
  });
}

test('a test build asked for automation serves the inspector where WebDriver says', {
  skip: !automationBuilt && 'this build does not allow automation',
}, async () => {
  const port = await freePort();
  const ports = await portsOfARun({ WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}`, TUMBLORA_AUTOMATION: '1' });
  assert.deepEqual(ports, [port]);
});
