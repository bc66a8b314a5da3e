// The real program driven through WebKitGTK's WebDriver: start it with the stand-in engine in a
// fresh profile, reach its windows by label, run script in them, take screenshots, and hand the
// stand-in engine messages to send.
//
//   const app = await startApp({ env: { TUMBLORA_STANDIN_TOYS: 'spinner' } });
//   try {
//     await app.switchTo('main');
//     const snapshot = await app.snapshot();
//     await app.screenshot('main-window');
//   } finally {
//     await app.close();
//   }
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, openSync, closeSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

import {
  artifactDir,
  endProfile,
  makeProfile,
  programEnvironment,
  programPath,
  sleep,
  waitFor,
} from './program.mjs';
import { cropPng, pngSize } from './png.mjs';
import { WebDriverClient } from './webdriver.mjs';

export { waitFor, sleep } from './program.mjs';

const DRIVER = process.env.TUMBLORA_WEBDRIVER ?? 'WebKitWebDriver';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The window label a page address belongs to: "menu" shows "index.html?menu", "main" the rest.
export function labelOfAddress(address) {
  return new URL(address).searchParams.has('menu') ? 'menu' : 'main';
}

export class App {
  constructor({ profile, driver, session, injectPath, name }) {
    this.profile = profile;
    this.driver = driver;
    this.session = session;
    this.injectPath = injectPath;
    this.name = name;
    this.screenshotTaken = false;
  }

  // Window handles by label, for the windows that exist now.
  async windows() {
    const current = await this.session.windowHandle().catch(() => null);
    const byLabel = {};
    for (const handle of await this.session.windowHandles()) {
      await this.session.switchToWindow(handle);
      byLabel[labelOfAddress(await this.session.url())] = handle;
    }
    if (current) await this.session.switchToWindow(current).catch(() => {});
    return byLabel;
  }

  // Makes the window `label` the session's current window, waiting until it exists.
  async switchTo(label, { timeoutMs = 10000 } = {}) {
    const handle = await waitFor(async () => (await this.windows())[label], {
      timeoutMs,
      what: `a window labelled ${label}`,
    });
    await this.session.switchToWindow(handle);
    return handle;
  }

  execute(script, args) {
    return this.session.execute(script, args);
  }

  // Runs an async function body in the current window's page and gives its result.
  run(script, args) {
    return this.session.executeAsync(script, args);
  }

  // A command of the application, called through the page's bridge in the current window.
  invoke(command, args = {}) {
    return this.run('return await window.__TUMBLORA_BRIDGE__.invoke(arguments[0], arguments[1]);', [
      command,
      args,
    ]);
  }

  // The application's published snapshot, as the page gets it.
  snapshot() {
    return this.invoke('engine_snapshot');
  }

  // Saves a screenshot of the current window as <build>/e2e-artifacts/<name>.png and gives its
  // path. The first screenshot of a session shows the window's first paint: it is taken and
  // dropped once. `crop` {x, y, width, height} (CSS pixels of the page) keeps only that part:
  // screenshots of single elements come back black, a cropped window screenshot does not.
  async screenshot(name, { crop } = {}) {
    if (!this.screenshotTaken) {
      await this.session.screenshot();
      this.screenshotTaken = true;
    }
    let png = await this.session.screenshot();
    if (crop) {
      const scale = await this.execute('return window.devicePixelRatio;');
      png = cropPng(png, {
        x: Math.round(crop.x * scale),
        y: Math.round(crop.y * scale),
        width: Math.round(crop.width * scale),
        height: Math.round(crop.height * scale),
      });
    }
    mkdirSync(artifactDir, { recursive: true });
    const path = join(artifactDir, `${name}.png`);
    writeFileSync(path, png);
    return { path, ...pngSize(png) };
  }

  // A screenshot of the element that `css` finds, cropped from the window's.
  async screenshotOf(css, name) {
    const rect = await this.execute(
      'const r = document.querySelector(arguments[0]).getBoundingClientRect();' +
        'return {x: r.x, y: r.y, width: r.width, height: r.height};',
      [css],
    );
    return this.screenshot(name, { crop: rect });
  }

  // Has the stand-in engine send `message` (an object) to the application, as if the engine had.
  // Needs startApp({ inject: true }).
  async engineSends(message) {
    if (!this.injectPath) throw new Error('startApp was not asked for { inject: true }');
    // Opening a FIFO for writing waits for its reader: the stand-in opens it once connected.
    const fd = await waitFor(
      () => {
        try {
          return openSync(this.injectPath, 'w', undefined) + 1;
        } catch {
          return 0;
        }
      },
      { what: 'the stand-in engine to read its FIFO' },
    );
    try {
      writeFileSync(fd - 1, JSON.stringify(message) + '\n');
    } finally {
      closeSync(fd - 1);
    }
  }

  async close() {
    await this.session?.delete().catch(() => {});
    await endProfile(this.profile, { keep: process.env.TUMBLORA_E2E_KEEP === '1' });
  }
}

// Starts WebKitWebDriver and, through a new session, the program.
//   env:    extra environment for the program (null removes a variable)
//   args:   the program's arguments
//   inject: make a FIFO through which `engineSends` reaches the stand-in engine
//   name:   names the driver's log in the artefact folder
export async function startApp({ env = {}, args = [], inject = false, name = 'app' } = {}) {
  const profile = makeProfile();
  let injectPath;
  if (inject) {
    injectPath = join(profile.root, 'engine-inject');
    execFileSync('mkfifo', [injectPath]);
  }
  const environment = programEnvironment(profile, {
    TUMBLORA_AUTOMATION: '1',
    ...(injectPath ? { TUMBLORA_STANDIN_INJECT: injectPath } : {}),
    ...env,
  });
  mkdirSync(artifactDir, { recursive: true });
  const log = openSync(join(artifactDir, `${name}.log`), 'w');
  const port = await freePort();
  const driver = spawn(DRIVER, [`--port=${port}`], {
    env: environment,
    stdio: ['ignore', log, log],
  });
  closeSync(log);
  const app = new App({ profile, driver, session: null, injectPath, name });
  try {
    const client = new WebDriverClient(`http://127.0.0.1:${port}`);
    await waitFor(() => client.status().then((s) => s.ready), {
      timeoutMs: 5000,
      intervalMs: 50,
      what: 'WebKitWebDriver to listen',
    });
    app.session = await client.newSession({
      alwaysMatch: {
        browserName: 'Tumblora',
        'webkitgtk:browserOptions': { binary: programPath, args },
      },
    });
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}
