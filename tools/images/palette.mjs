// The page's colours, and the few SVG pieces every picture is built from.
export const colors = {
  stage: '#000000',
  panel3: '#1f1f1f',
  line: '#262626',
  white: '#ffffff',
  frost: '#e5e7eb',
  steel: '#bfbfbf',
  faded: '#999999',
  track: '#333333',
  keyLabel: '#6f6f6f',
  alert: '#ff6b6b',
};

// A whole picture: its pixel size is its coordinate space.
export const svg = (width, height, defs, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
  `<defs>${defs.join('')}</defs>${body}</svg>`;

// A lit surface, bright at the top left and darker towards the bottom right, spanning a box in
// picture coordinates, so that shapes painted with it read as one piece.
export const litSurface = (id, [x1, y1, x2, y2], stops = [colors.white, colors.frost, colors.steel]) =>
  `<linearGradient id="${id}" gradientUnits="userSpaceOnUse" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}">` +
  stops.map((c, i) => `<stop offset="${i / (stops.length - 1)}" stop-color="${c}"/>`).join('') +
  '</linearGradient>';

// A dome lit from the top left (a bubble, a cap); `sunken` turns the light round for a hollow.
export const dome = (id, { sunken = false } = {}) => {
  const stops = sunken
    ? [colors.faded, colors.steel, colors.frost]
    : [colors.white, colors.frost, colors.faded];
  return (
    `<radialGradient id="${id}" cx="${sunken ? 0.6 : 0.38}" cy="${sunken ? 0.62 : 0.34}" r="0.75">` +
    stops.map((c, i) => `<stop offset="${[0, 0.45, 1][i]}" stop-color="${c}"/>`).join('') +
    '</radialGradient>'
  );
};

export const circle = (cx, cy, r, attrs = '') => `<circle cx="${cx}" cy="${cy}" r="${r}" ${attrs}/>`;
export const rect = (x, y, w, h, rx, attrs = '') =>
  `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${rx}" ${attrs}/>`;
export const line = (x1, y1, x2, y2, attrs = '') =>
  `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" ${attrs}/>`;

// Draws a group of overlapping shapes as one outlined piece: every shape first in the outline
// colour, grown by the outline width, then every shape filled on top, so the outline runs only
// round the union. `shapes(grow)` returns the markup; stroked shapes (arms) add `grow` to their
// own stroke width.
export const outlined = (shapes, fill, width = 3, outline = colors.line) =>
  `<g fill="${outline}" stroke="${outline}" stroke-width="${width * 2}" stroke-linejoin="round" stroke-linecap="round">${shapes(width * 2)}</g>` +
  `<g fill="${fill}" stroke="${fill}" stroke-width="0" stroke-linejoin="round" stroke-linecap="round">${shapes(0)}</g>`;

// A point at an angle (degrees, 0 = up, clockwise) and a distance from a centre.
export const polar = (cx, cy, angle, distance) => {
  const a = (angle * Math.PI) / 180;
  return [cx + Math.sin(a) * distance, cy - Math.cos(a) * distance];
};
