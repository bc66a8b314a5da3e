// Benchmark: every keystroke of the library search, the first one included, over the built-in
// library grown to 500 definitions, printed beside the time to render the result list (the
// baseline); run in Debian's Chromium and in WebKitGTK (its MiniBrowser, driven by WebKitWebDriver,
// which needs a display: run it under xvfb-run where there is none).
//   node bench/page_search.mjs [rounds]
// Needs the page's packages (cd web && npm ci), /usr/bin/chromium and WebKitWebDriver; downloads
// nothing.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = join(here, '..', 'web');
const fromWeb = createRequire(join(webDir, 'package.json'));
const { build } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
const playwright = await import(pathToFileURL(fromWeb.resolve('playwright-core')).href);
const { chromium } = playwright.chromium ? playwright : playwright.default;
const react = (await import(pathToFileURL(fromWeb.resolve('@vitejs/plugin-react')).href)).default;

const rounds = Number(process.argv[2] ?? 20);
const work = mkdtempSync(join(tmpdir(), 'page-search-bench-'));
try {
  await build({
    configFile: false,
    root: webDir,
    logLevel: 'warn',
    plugins: [react()],
    define: { 'process.env.NODE_ENV': '"production"' },
    resolve: { alias: { react: join(webDir, 'node_modules/react'), 'react-dom': join(webDir, 'node_modules/react-dom') } },
    build: {
      outDir: join(work, 'out'),
      emptyOutDir: true,
      minify: true,
      lib: { entry: join(here, 'page_search', 'entry.tsx'), formats: ['iife'], name: 'pageSearchBenchBundle', fileName: () => 'bench.js' },
    },
  });
  const bundle = join(work, 'out', 'bench.js');
  writeFileSync(join(work, 'out', 'index.html'), '<!doctype html><html><body><div id="root"></div><script src="bench.js"></script></body></html>');
  report('Chromium', await inChromium(bundle, rounds));
  const webkit = await inWebKitGTK(pathToFileURL(join(work, 'out', 'index.html')).href, rounds);
  if (webkit) report("WebKitGTK's MiniBrowser", webkit);
} finally {
  rmSync(work, { recursive: true, force: true });
}

function report(engine, r) {
  const ms = (value) => `${value.toFixed(3)} ms`;
  console.log(`${engine}:`);
  console.log(`  library: ${r.definitions} definitions; ${r.keystrokes} keystrokes timed; index built while idle in ${ms(r.idleBuildMs)} (rebuilt warm in ${ms(r.rebuildMs)})`);
  console.log(`  first keystroke: search + grouping ${ms(r.firstSearchMs)}, with its render ${ms(r.firstKeystrokeMs)}`);
  console.log(`  search + grouping per keystroke: mean ${ms(r.searchMeanMs)}, 95th percentile ${ms(r.searchP95Ms)}, worst ${ms(r.searchWorstMs)} (round:query ${r.searchWorstAt})`);
  console.log(`  search + grouping per keystroke, without rendering in between: mean ${ms(r.searchOnlyMeanMs)}`);
  console.log(`  render of the result list (baseline): mean ${ms(r.renderMeanMs)}, 95th percentile ${ms(r.renderP95Ms)}, worst ${ms(r.renderWorstMs)}`);
  console.log(`  ratio search / render: ${(r.searchMeanMs / r.renderMeanMs).toFixed(3)}`);
  console.log(`  search + grouping with its render, worst keystroke: ${ms(r.keystrokeWorstMs)}`);
  console.log(`  slowest keystroke by its median over the rounds: ${ms(r.slowestMedianMs)} ("${r.slowestMedianQuery}")`);
  const worst = Math.max(r.firstSearchMs, r.slowestMedianMs);
  console.log(`  target every keystroke's search + grouping under 8 ms, the first included (first ${ms(r.firstSearchMs)}, slowest median ${ms(r.slowestMedianMs)}): ${worst < 8 ? 'met' : 'missed'}`);
}

async function inChromium(bundle, rounds) {
  const context = await chromium.launchPersistentContext(join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await context.newPage();
    await page.setContent('<!doctype html><html><body><div id="root"></div></body></html>');
    await page.addScriptTag({ content: readFileSync(bundle, 'utf8') });
    return await page.evaluate((n) => window.pageSearchBench(n), rounds);
  } finally {
    await context.close();
  }
}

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

// The same page in WebKitGTK's MiniBrowser through WebKitWebDriver; null (with a note) where
// either is missing or no display is open.
async function inWebKitGTK(address, rounds) {
  const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  if (!existsSync(miniBrowser) || !process.env.DISPLAY) {
    console.log("WebKitGTK: skipped (needs MiniBrowser and a display; run under xvfb-run)");
    return null;
  }
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  try {
    for (let tries = 0; ; tries += 1) {
      try {
        await call('GET', '/status');
        break;
      } catch (error) {
        if (tries > 100) throw error;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    const { sessionId } = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } },
    });
    try {
      await call('POST', `/session/${sessionId}/timeouts`, { script: 600000 });
      await call('POST', `/session/${sessionId}/url`, { url: address });
      return await call('POST', `/session/${sessionId}/execute/sync`, {
        script: 'return window.pageSearchBench(arguments[0]);',
        args: [rounds],
      });
    } finally {
      await call('DELETE', `/session/${sessionId}`).catch(() => {});
    }
  } finally {
    driver.kill();
  }
}
