// The page's script bundle and style sheet: their sizes raw and Brotli-compressed as the program
// embeds them, beside the reference build's, as ratios (below 1: smaller than the reference).
// Usage: node bench/page_bundle_size.mjs [built page folder]
// Without a folder it builds the page from web/ into a temporary folder first. The CMake target
// bench_page_bundle_size runs it on the build folder's own page.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const reference = {
  script: { raw: 319_367, brotli: 91_721 },
  'style sheet': { raw: 49_222, brotli: 17_280 },
};

// The settings cmake/page-table.mjs embeds text files with.
const embeddedSize = (data) =>
  brotliCompressSync(data, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT,
      [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
    },
  }).length;

function buildPage() {
  const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'web');
  const outDir = mkdtempSync(path.join(os.tmpdir(), 'tumblora-page-bench-'));
  execFileSync('npm', ['run', '--silent', 'build', '--', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: webDir,
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return outDir;
}

// The files the document loads: its module script and its style sheet.
function bundleFiles(distDir) {
  const html = readFileSync(path.join(distDir, 'index.html'), 'utf8');
  const script = html.match(/<script type="module"[^>]*\ssrc="\.\/([^"]+\.js)"/)?.[1];
  const sheet = html.match(/<link rel="stylesheet"[^>]*\shref="\.\/([^"]+\.css)"/)?.[1];
  if (!script || !sheet) throw new Error(`${distDir}/index.html names no module script or no style sheet`);
  return { script, 'style sheet': sheet };
}

const given = process.argv[2];
const distDir = given ? path.resolve(given) : buildPage();
try {
  const rows = Object.entries(bundleFiles(distDir)).map(([kind, file]) => {
    const data = readFileSync(path.join(distDir, file));
    return { kind, file, raw: data.length, brotli: embeddedSize(data), reference: reference[kind] };
  });
  const bytes = (n) => n.toLocaleString('en-US').padStart(9);
  const ratio = (n, base) => (n / base).toFixed(3).padStart(7);
  console.log(`page bundle sizes in bytes (${given ? distDir : 'fresh build of web/'})`);
  console.log(`${''.padEnd(12)}${'raw'.padStart(9)}${'reference'.padStart(11)}${'ratio'.padStart(7)}   ${'brotli'.padStart(9)}${'reference'.padStart(11)}${'ratio'.padStart(7)}   file`);
  for (const row of rows) {
    console.log(
      `${row.kind.padEnd(12)}${bytes(row.raw)}  ${bytes(row.reference.raw)}${ratio(row.raw, row.reference.raw)}   ` +
        `${bytes(row.brotli)}  ${bytes(row.reference.brotli)}${ratio(row.brotli, row.reference.brotli)}   ${row.file}`,
    );
  }
} finally {
  if (!given) rmSync(distDir, { recursive: true, force: true });
}
