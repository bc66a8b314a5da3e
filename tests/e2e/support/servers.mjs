// The loopback HTTPS servers of the end-to-end tests (tests/e2e/e2e_servers) under a test
// authority, and the services file that points the program at them.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { buildDir } from './program.mjs';

// Starts the servers keeping their files in `folder`. `refusal` is the support form's refusal
// text; `env` adds to their environment. `lines` collects what they report after their addresses.
export async function startServers(folder, { refusal, env = {} } = {}) {
  const child = spawn(join(buildDir, 'tests', 'e2e_servers'), refusal ? [folder, refusal] : [folder], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
  });
  const reader = createInterface({ input: child.stdout });
  const addresses = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`e2e_servers ended with ${code}`)));
    reader.once('line', (line) => resolve(JSON.parse(line)));
  });
  const lines = [];
  reader.on('line', (line) => lines.push(JSON.parse(line)));
  const ended = new Promise((resolve) => child.once('exit', resolve));
  return {
    ...addresses,
    lines,
    send: (command) => child.stdin.write(`${command}\n`),
    stop: () => (child.stdin.end(), ended),
  };
}

// Writes the services file (TUMBLORA_TEST_SERVICES) that points the program at `servers`.
export function writeServicesFile(servers, path) {
  writeFileSync(
    path,
    JSON.stringify({
      content: { baseUrl: servers.contentUrl, publicKey: servers.publicKey },
      supportUrl: servers.supportUrl,
      analyticsUrl: servers.analyticsUrl,
      caFile: servers.caFile,
    }),
  );
  return path;
}
