// The built-in toys' pictures the page carries: each at the pixel size the page lays it out for,
// 8-bit RGBA, on a transparent background.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';

const imagesDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../src/images');

const pictures: ReadonlyArray<readonly [string, number, number]> = [
  ['spinner/preview.png', 312, 295],
  ['clicker/preview.png', 377, 151],
  ['knob/preview.png', 364, 324],
  ['toggle/preview.png', 223, 262],
  ['popit/preview.png', 343, 291],
  ['spinner/star.png', 192, 171],
  ['clicker/macro-pad.png', 192, 126],
  ['clicker/panic-key.png', 138, 151],
  ['toggle/switch-panel.png', 192, 65],
  ['popit/mega.png', 192, 159],
  ['popit/mini.png', 192, 167],
];

interface PngFacts {
  width: number;
  height: number;
  bitDepth: number;
  colorType: number;
  topLeftAlpha: number;
}

function readPng(data: Buffer): PngFacts {
  expect(data.subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
  const idat: Buffer[] = [];
  let header: Omit<PngFacts, 'topLeftAlpha'> | null = null;
  for (let at = 8; at < data.length; ) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), bitDepth: body[8], colorType: body[9] };
    }
    if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  if (!header) throw new Error('no IHDR chunk');
  // Whatever the first row's filter, its first pixel is stored as is: byte 0 is the filter type.
  const pixels = inflateSync(Buffer.concat(idat));
  return { ...header, topLeftAlpha: pixels[4] };
}

describe('built-in toy pictures', () => {
  it.each(pictures)('%s is %i x %i, 8-bit RGBA, transparent around the toy', (file, width, height) => {
    const png = readPng(readFileSync(path.join(imagesDir, file)));
    expect(png).toEqual({ width, height, bitDepth: 8, colorType: 6, topLeftAlpha: 0 });
  });
});
