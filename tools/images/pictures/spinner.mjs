// The fidget spinner: a three-lobed body turning on a centre bearing; its "star" preset has a
// five-pointed body with a weight in every point.
import { circle, colors, dome, litSurface, outlined, polar, svg } from '../palette.mjs';

const bearing = (cx, cy, r) =>
  circle(cx, cy, r, `fill="url(#cap)" stroke="${colors.line}" stroke-width="3"`) +
  circle(cx, cy, r * 0.55, `fill="none" stroke="${colors.faded}" stroke-width="2"`) +
  circle(cx, cy, r * 0.22, `fill="${colors.steel}" stroke="${colors.faded}" stroke-width="1.5"`);

const weight = (cx, cy, r) =>
  circle(cx, cy, r, `fill="${colors.track}" stroke="${colors.line}" stroke-width="3"`) +
  circle(cx, cy, r * 0.78, `fill="url(#weight)"`) +
  circle(cx, cy, r * 0.3, `fill="${colors.faded}"`);

function threeLobes(width, height) {
  const [cx, cy, reach, lobe] = [156, 170, 90, 54];
  const lobes = [0, 120, 240].map((angle) => polar(cx, cy, angle, reach));
  const body = (grow) =>
    lobes
      .map(([x, y]) => `<line x1="${cx}" y1="${cy}" x2="${x}" y2="${y}" stroke-width="${64 + grow}"/>`)
      .join('') + lobes.map(([x, y]) => circle(x, y, lobe)).join('') + circle(cx, cy, 62);
  return svg(
    width,
    height,
    [litSurface('body', [40, 30, 270, 280]), dome('cap'), dome('weight', { sunken: true })],
    outlined(body, 'url(#body)', 3) +
      lobes.map(([x, y]) => weight(x, y, 34)).join('') +
      bearing(cx, cy, 40),
  );
}

function fivePoints(width, height) {
  const [cx, cy, outer, inner] = [96, 94, 74, 36];
  const corners = Array.from({ length: 10 }, (_, i) => polar(cx, cy, i * 36, i % 2 ? inner : outer));
  const star = `points="${corners.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ')}"`;
  const body = (grow) => `<polygon ${star} stroke-width="${14 + grow}"/>`;
  const tips = corners.filter((_, i) => i % 2 === 0).map(([x, y]) => [cx + (x - cx) * 0.78, cy + (y - cy) * 0.78]);
  return svg(
    width,
    height,
    [litSurface('body', [20, 10, 170, 165]), dome('cap'), dome('weight', { sunken: true })],
    outlined(body, 'url(#body)', 2.5) +
      tips.map(([x, y]) => weight(x.toFixed(1), y.toFixed(1), 10)).join('') +
      bearing(cx, cy, 22),
  );
}

export const spinnerPictures = [
  { path: 'spinner/preview.png', width: 312, height: 295, draw: threeLobes },
  { path: 'spinner/star.png', width: 192, height: 171, draw: fivePoints },
];
