// The pop-it: a soft tray of domed bubbles, a few of them popped into hollows; its presets are
// a mega tray with many small bubbles and a mini one on a key ring.
import { circle, colors, dome, litSurface, rect, svg } from '../palette.mjs';

const defs = (w, h) => [
  litSurface('tray', [0, 0, w, h], [colors.frost, colors.steel, colors.faded]),
  dome('bubble'),
  dome('popped', { sunken: true }),
];

// A tray of `columns` x `rows` bubbles filling the box; the bubbles at the `popped` indexes are hollow.
function tray({ x, y, w, h, rx, columns, rows, popped }) {
  const cellW = (w - rx * 0.5) / columns;
  const cellH = (h - rx * 0.5) / rows;
  const r = Math.min(cellW, cellH) * 0.4;
  const bubbles = [];
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      const cx = (x + rx * 0.25 + cellW * (column + 0.5)).toFixed(1);
      const cy = (y + rx * 0.25 + cellH * (row + 0.5)).toFixed(1);
      const hollow = popped.includes(row * columns + column);
      bubbles.push(
        circle(cx, cy, r.toFixed(1), `fill="url(#${hollow ? 'popped' : 'bubble'})" stroke="${colors.keyLabel}" stroke-width="${Math.max(1.5, r / 12).toFixed(1)}"`),
      );
    }
  }
  return rect(x, y, w, h, rx, `fill="url(#tray)" stroke="${colors.line}" stroke-width="3"`) + bubbles.join('');
}

const classic = (width, height) =>
  svg(width, height, defs(width, height), tray({ x: 8, y: 8, w: 327, h: 275, rx: 44, columns: 5, rows: 4, popped: [1, 7, 13, 18] }));

const mega = (width, height) =>
  svg(width, height, defs(width, height), tray({ x: 4, y: 4, w: 184, h: 151, rx: 24, columns: 8, rows: 6, popped: [2, 3, 10, 12, 21, 29, 30, 38, 45] }));

function mini(width, height) {
  // A key ring on the tray's top-left corner, its strap running along the corner's diagonal.
  const [ringX, ringY, ringR] = [46.5, 22.5, 15];
  const strap = (stroke, widthPx) =>
    `<line x1="${ringX + 8}" y1="${ringY + 8}" x2="72" y2="48" stroke="${stroke}" stroke-width="${widthPx}" stroke-linecap="round"/>`;
  const ring =
    circle(ringX, ringY, ringR, `fill="none" stroke="${colors.line}" stroke-width="9"`) +
    circle(ringX, ringY, ringR, `fill="none" stroke="url(#tray)" stroke-width="5"`) +
    strap(colors.line, 16) +
    strap(colors.faded, 11);
  return svg(
    width,
    height,
    defs(width, height),
    ring + tray({ x: 52, y: 28, w: 134, h: 134, rx: 32, columns: 3, rows: 3, popped: [4] }),
  );
}

export const popitPictures = [
  { path: 'popit/preview.png', width: 343, height: 291, draw: classic },
  { path: 'popit/mega.png', width: 192, height: 159, draw: mega },
  { path: 'popit/mini.png', width: 192, height: 167, draw: mini },
];
