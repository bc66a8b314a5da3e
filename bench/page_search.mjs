// Benchmark: one keystroke of the library search in Debian's Chromium, over the built-in library
// grown to 500 definitions, printed beside the time to render the result list (the baseline).
//   node bench/page_search.mjs [rounds]
// Needs the page's packages (cd web && npm ci) and /usr/bin/chromium; downloads nothing.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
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
  const context = await chromium.launchPersistentContext(join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await context.newPage();
    await page.setContent('<!doctype html><html><body><div id="root"></div></body></html>');
    await page.addScriptTag({ content: readFileSync(join(work, 'out', 'bench.js'), 'utf8') });
    const r = await page.evaluate((n) => window.pageSearchBench(n), rounds);
    const ms = (value) => `${value.toFixed(3)} ms`;
    console.log(`library: ${r.definitions} definitions; ${r.keystrokes} keystrokes timed; index built in ${ms(r.buildMs)} (first build ${ms(r.firstBuildMs)})`);
    console.log(`search + grouping per keystroke: mean ${ms(r.searchMeanMs)}, 95th percentile ${ms(r.searchP95Ms)}, worst ${ms(r.searchWorstMs)}`);
    console.log(`search + grouping per keystroke, without rendering in between: mean ${ms(r.searchOnlyMeanMs)}`);
    console.log(`render of the result list (baseline): mean ${ms(r.renderMeanMs)}, 95th percentile ${ms(r.renderP95Ms)}, worst ${ms(r.renderWorstMs)}`);
    console.log(`ratio search / render: ${(r.searchMeanMs / r.renderMeanMs).toFixed(3)}`);
    console.log(`target under 4 ms per keystroke: ${r.searchMeanMs < 4 ? 'met' : 'missed'}`);
  } finally {
    await context.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
