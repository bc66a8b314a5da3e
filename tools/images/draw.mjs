// Draws the page's eleven built-in toy pictures as transparent 8-bit RGBA PNG files under
// web/src/images/, each at the exact pixel size the page lays it out for.
// Usage: node tools/images/draw.mjs   (needs web/node_modules and /usr/bin/chromium)
import { mkdir, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { clickerPictures } from './pictures/clicker.mjs';
import { knobPictures } from './pictures/knob.mjs';
import { popitPictures } from './pictures/popit.mjs';
import { spinnerPictures } from './pictures/spinner.mjs';
import { togglePictures } from './pictures/toggle.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { chromium } = createRequire(join(root, 'web', 'package.json'))('playwright-core');
const outputDir = join(root, 'web', 'src', 'images');

const pictures = [
  ...spinnerPictures,
  ...clickerPictures,
  ...knobPictures,
  ...togglePictures,
  ...popitPictures,
];

// Reads a PNG's header: width, height, bit depth and colour type (6 = RGBA).
function pngHeader(data) {
  const signature = '89504e470d0a1a0a';
  if (data.subarray(0, 8).toString('hex') !== signature || data.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error('not a PNG file');
  }
  return { width: data.readUInt32BE(16), height: data.readUInt32BE(20), depth: data[24], colorType: data[25] };
}

const browser = await chromium.launch({
  executablePath: process.env.TUMBLORA_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage({ deviceScaleFactor: 1 });
  for (const { path, width, height, draw } of pictures) {
    await page.setViewportSize({ width, height });
    await page.setContent(
      `<!doctype html><html><head><style>svg{display:block}</style></head><body style="margin:0;background:transparent;overflow:hidden">${draw(width, height)}</body></html>`,
    );
    const png = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width, height } });
    const header = pngHeader(png);
    if (header.width !== width || header.height !== height || header.depth !== 8 || header.colorType !== 6) {
      throw new Error(`${path}: drawn as ${JSON.stringify(header)}, wanted ${width} x ${height} 8-bit RGBA`);
    }
    const target = join(outputDir, path);
    await mkdir(dirname(target), { recursive: true });
    await writeFile(target, png);
    console.log(`${path}: ${width} x ${height}, ${png.length} bytes`);
  }
} finally {
  await browser.close();
}
