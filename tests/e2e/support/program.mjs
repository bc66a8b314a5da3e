// Running the real program in a throw-away profile: folders, environment, and finding (and ending)
// every process that belongs to one run.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const buildDir = resolve(process.env.TUMBLORA_BUILD_DIR ?? 'build');
export const programPath = join(buildDir, 'tumblora');
export const standinPath = join(buildDir, 'engine', 'tumblora');
// Screenshots and logs that a run leaves behind for people to look at.
export const artifactDir = join(buildDir, 'e2e-artifacts');

// A fresh profile: home, data, config, cache and runtime folders, all inside one temporary folder.
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'tumblora-e2e-'));
  const folders = {
    root,
    home: join(root, 'home'),
    data: join(root, 'data'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
  };
  for (const key of ['home', 'data', 'config', 'cache', 'runtime']) {
    mkdirSync(folders[key], { recursive: true, mode: 0o700 });
  }
  return folders;
}

// The program's environment for one run: the caller's, the profile's folders, the stand-in
// engine, and `extra` (a value of null removes a variable).
export function programEnvironment(profile, extra = {}) {
  const env = {
    ...process.env,
    HOME: profile.home,
    XDG_DATA_HOME: profile.data,
    XDG_CONFIG_HOME: profile.config,
    XDG_CACHE_HOME: profile.cache,
    XDG_RUNTIME_DIR: profile.runtime,
    TUMBLORA_GODOT: standinPath,
    TUMBLORA_TEST: '1',
  };
  delete env.WEBKIT_INSPECTOR_SERVER;
  delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;  // screenshots hang with it
  for (const [name, value] of Object.entries(extra)) {
    if (value === null) delete env[name];
    else env[name] = String(value);
  }
  return env;
}

function processes() {
  const list = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      list.push({ pid: Number(name), ppid: Number(fields[1]) });
    } catch {
      // ended meanwhile
    }
  }
  return list;
}

// The process `root` and all its descendants.
export function processTree(root) {
  const all = processes();
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const { pid, ppid } of all) {
      if (tree.has(ppid) && !tree.has(pid)) {
        tree.add(pid);
        grown = true;
      }
    }
  }
  return [...tree];
}

// Processes whose environment holds this profile's data folder: the program and everything it
// started, wherever they were reparented.
export function processesOfProfile(profile) {
  const marker = `XDG_DATA_HOME=${profile.data}`;
  return processes()
    .map(({ pid }) => pid)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(marker);
      } catch {
        return false;
      }
    });
}

export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

// TCP ports on which any of `pids` listens.
export function listeningPorts(pids) {
  const inodes = new Set();
  for (const pid of pids) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        const match = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
        if (match) inodes.add(match[1]);
      } catch {
        // closed meanwhile
      }
    }
  }
  const ports = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let lines = [];
    try {
      lines = readFileSync(table, 'utf8').trim().split('\n').slice(1);
    } catch {
      continue;
    }
    for (const line of lines) {
      const f = line.trim().split(/\s+/);
      if (f[3] === '0A' && inodes.has(f[9])) ports.push(parseInt(f[1].split(':')[1], 16));
    }
  }
  return ports;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends every process of the profile (TERM, then KILL after a grace) and removes the profile.
export async function endProfile(profile, { keep = false } = {}) {
  let pids = processesOfProfile(profile);
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const deadline = Date.now() + 3000;
  while (Date.now() < deadline && pids.some(alive)) await sleep(50);
  for (const pid of processesOfProfile(profile)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  if (!keep) rmSync(profile.root, { recursive: true, force: true });
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Calls `probe` until it gives a truthy value (returned) or the time is up (throws, naming `what`
// and the last value or error seen).
export async function waitFor(probe, { timeoutMs = 10000, intervalMs = 100, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      const seen = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${seen})`);
    }
    await sleep(intervalMs);
  }
}
