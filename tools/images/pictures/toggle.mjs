// The toggle switch: a wall plate with a bat lever thrown up; its "switch-panel" preset is a
// strip of small switches, some on and some off.
import { circle, colors, dome, litSurface, rect, svg } from '../palette.mjs';

const screw = (cx, cy) =>
  circle(cx, cy, 8, `fill="url(#cap)" stroke="${colors.line}" stroke-width="2"`) +
  `<line x1="${cx - 5}" y1="${cy}" x2="${cx + 5}" y2="${cy}" stroke="${colors.keyLabel}" stroke-width="2" stroke-linecap="round"/>`;

function wallSwitch(width, height) {
  const [cx, cy] = [111.5, 158];
  const lever =
    `<path d="M ${cx - 13} ${cy} L ${cx - 20} ${cy - 78} A 20 20 0 0 1 ${cx + 20} ${cy - 78} L ${cx + 13} ${cy} Z" fill="url(#lever)" stroke="${colors.line}" stroke-width="3" stroke-linejoin="round"/>`;
  return svg(
    width,
    height,
    [
      litSurface('plate', [20, 0, 200, 260], [colors.steel, colors.faded, colors.keyLabel]),
      litSurface('lever', [cx - 20, 60, cx + 20, 160], [colors.white, colors.frost, colors.steel]),
      dome('cap'),
    ],
    rect(24, 8, 175, 246, 26, `fill="url(#plate)" stroke="${colors.line}" stroke-width="3"`) +
      screw(cx, 30) +
      screw(cx, 232) +
      circle(cx, cy, 40, `fill="url(#cap)" stroke="${colors.line}" stroke-width="3"`) +
      rect(cx - 15, cy - 22, 30, 44, 10, `fill="${colors.panel3}"`) +
      lever,
  );
}

function switchPanel(width, height) {
  const switches = [36, 76, 116, 156].map((x, i) => {
    const on = i !== 1;
    const knobY = on ? 22 : 44;
    return (
      rect(x - 11, 13, 22, 40, 11, `fill="${colors.panel3}" stroke="${colors.line}" stroke-width="2"`) +
      `<line x1="${x}" y1="33" x2="${x}" y2="${knobY}" stroke="${colors.faded}" stroke-width="6" stroke-linecap="round"/>` +
      circle(x, knobY, 8.5, `fill="${on ? 'url(#cap)' : colors.faded}" stroke="${colors.line}" stroke-width="2"`)
    );
  });
  return svg(
    width,
    height,
    [litSurface('plate', [0, 0, 192, 65], [colors.steel, colors.faded, colors.keyLabel]), dome('cap')],
    rect(4, 5, 184, 55, 14, `fill="url(#plate)" stroke="${colors.line}" stroke-width="2.5"`) + switches.join(''),
  );
}

export const togglePictures = [
  { path: 'toggle/preview.png', width: 223, height: 262, draw: wallSwitch },
  { path: 'toggle/switch-panel.png', width: 192, height: 65, draw: switchPanel },
];
