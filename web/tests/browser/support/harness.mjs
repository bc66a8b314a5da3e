// What every browser test sets up: the page or the test galleries built with Vite, served on a
// loopback port, and Debian's Chromium driven through playwright-core with a profile folder of its
// own, opening tabs under the page's policy with the recorded bridge and gathering their errors.
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { installRecordedBridge, recordPolicyViolations } from './pageScripts.mjs';
import { servePage } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const webRoot = path.resolve(here, '../../..');
export const distRoot = path.join(webRoot, 'dist');
export const resultsRoot = path.join(webRoot, 'test-results');

const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export const readFixture = async (name) =>
  JSON.parse(await readFile(path.join(here, '../fixtures', name), 'utf8'));

// test-results/, or a folder in it, for a test's screenshots; made if missing.
export async function resultsFolder(name = '') {
  const folder = path.join(resultsRoot, name);
  await mkdir(folder, { recursive: true });
  return folder;
}

// Builds the test galleries (gallery.html, never part of dist/) into a folder of the test's own
// under test-results/: the test files run at once, and each empties its build folder first.
export async function buildGalleries(name) {
  const outDir = path.join(resultsRoot, `${name}-gallery-build`);
  await build({
    root: webRoot,
    configFile: path.join(webRoot, 'vite.gallery.config.ts'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}

// Serves `siteRoot` and starts Chromium. Every error a tab logs or throws lands in its own list
// and in `consoleErrors`, the whole run's.
export async function startBrowser(siteRoot) {
  const server = await servePage(siteRoot);
  const userDataDir = await mkdtemp(path.join(os.tmpdir(), 'tumblora-page-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: process.env.TUMBLORA_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: chromiumFlags,
      viewport: { width: 1100, height: 700 },
      deviceScaleFactor: 1,
    });
    // Chromium asks every new origin for its icon on its own; the page names none.
    await context.route('**/favicon.ico', (route) => route.fulfill({ status: 204 }));
  } catch (error) {
    await context?.close();
    await rm(userDataDir, { recursive: true, force: true });
    await server.close();
    throw error;
  }
  const consoleErrors = [];

  // Opens `address` (below the served folder) in a new tab of `size`, recording policy violations,
  // with the recorded bridge answering `answers` (none: no bridge, as in an ordinary browser), then
  // each of `scripts` run before the page's own; waits for `ready` and the fonts.
  async function openPage(address, { answers, size, scripts = [], ready, readyState = 'visible' } = {}) {
    const page = await context.newPage();
    const errors = [];
    const noteError = (text) => {
      errors.push(text);
      consoleErrors.push(text);
    };
    page.on('console', (message) => {
      if (message.type() === 'error') noteError(message.text());
    });
    page.on('pageerror', (error) => noteError(String(error)));
    // A busy machine can take long to start a page; the waits are for appearance, not speed.
    page.setDefaultTimeout(90_000);
    if (size) await page.setViewportSize(size);
    await page.addInitScript(recordPolicyViolations);
    if (answers) await page.addInitScript(installRecordedBridge, answers);
    for (const script of scripts) await page.addInitScript(script);
    await page.goto(`${server.origin}/${address}`);
    if (ready) await page.waitForSelector(ready, { state: readyState });
    await page.evaluate(() => document.fonts.ready);
    return { page, errors };
  }

  return {
    context,
    origin: server.origin,
    requests: server.requests,
    consoleErrors,
    openPage,
    close: async () => {
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
      await server.close();
    },
  };
}
