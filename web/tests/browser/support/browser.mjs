// Debian's Chromium driven through playwright-core, each run with a profile folder of its own.
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export async function launchBrowser() {
  const userDataDir = await mkdtemp(path.join(os.tmpdir(), 'tumblora-page-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.TUMBLORA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    viewport: { width: 1100, height: 700 },
    deviceScaleFactor: 1,
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}
