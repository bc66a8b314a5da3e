// The clicker keys: mechanical keycaps on a plate; its presets are a macro pad (a grid of keys
// with a knob) and a panic key (one big key with a warning mark).
import { circle, colors, dome, litSurface, rect, svg } from '../palette.mjs';

const plate = (x, y, w, h, rx) =>
  rect(x, y, w, h, rx, `fill="url(#plate)" stroke="${colors.line}" stroke-width="3"`);

// A keycap seen from the front and a little above: its skirt, then its dished top face.
function keycap(x, y, size, { pressed = false, depth = size * 0.14 } = {}) {
  const sink = pressed ? depth * 0.6 : 0;
  const inset = size * 0.12;
  return (
    rect(x, y + sink, size, size + depth - sink, size * 0.16, `fill="url(#skirt)" stroke="${colors.line}" stroke-width="2.5"`) +
    rect(x + inset, y + sink + inset * 0.45, size - inset * 2, size - inset * 1.6, size * 0.12, `fill="url(#face)"`)
  );
}

const surfaces = (w, h) => [
  litSurface('plate', [0, 0, w, h], [colors.faded, colors.keyLabel, colors.track]),
  litSurface('skirt', [0, 0, w, h], [colors.frost, colors.steel, colors.faded]),
  `<linearGradient id="face" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${colors.white}"/><stop offset="1" stop-color="${colors.frost}"/></linearGradient>`,
  dome('knob'),
];

function keyRow(width, height) {
  const keys = [24, 139, 254].map((x, i) => keycap(x, 10, 98, { pressed: i === 1 }));
  return svg(width, height, surfaces(width, height), plate(6, 44, 365, 101, 24) + keys.join(''));
}

function macroPad(width, height) {
  const keys = [];
  for (const y of [16, 66]) for (const x of [14, 58, 102]) keys.push(keycap(x, y, 38, { pressed: x === 58 && y === 66 }));
  const knob =
    circle(166, 44, 18, `fill="url(#knob)" stroke="${colors.line}" stroke-width="2.5"`) +
    `<line x1="166" y1="44" x2="176" y2="34" stroke="${colors.track}" stroke-width="3.5" stroke-linecap="round"/>`;
  const light = circle(166, 94, 6, `fill="${colors.white}" stroke="${colors.line}" stroke-width="2"`);
  return svg(width, height, surfaces(width, height), plate(4, 6, 184, 114, 18) + keys.join('') + knob + light);
}

function panicKey(width, height) {
  const mark =
    rect(63, 34, 12, 40, 6, `fill="${colors.alert}"`) + circle(69, 88, 7, `fill="${colors.alert}"`);
  return svg(width, height, surfaces(width, height), plate(6, 40, 126, 105, 22) + keycap(20, 12, 98) + mark);
}

export const clickerPictures = [
  { path: 'clicker/preview.png', width: 377, height: 151, draw: keyRow },
  { path: 'clicker/macro-pad.png', width: 192, height: 126, draw: macroPad },
  { path: 'clicker/panic-key.png', width: 138, height: 151, draw: panicKey },
];
