// The knob: a knurled rotary knob with a pointer, inside a scale of ticks lit up to its value.
import { circle, colors, dome, litSurface, polar, svg } from '../palette.mjs';

function rotaryKnob(width, height) {
  const [cx, cy] = [182, 164];
  const value = 45;
  const ticks = Array.from({ length: 11 }, (_, i) => -135 + i * 27).map((angle) => {
    const [x1, y1] = polar(cx, cy, angle, 130);
    const [x2, y2] = polar(cx, cy, angle, 148);
    const lit = angle <= value;
    return `<line x1="${x1.toFixed(1)}" y1="${y1.toFixed(1)}" x2="${x2.toFixed(1)}" y2="${y2.toFixed(1)}" stroke="${lit ? colors.white : colors.keyLabel}" stroke-width="6" stroke-linecap="round"/>`;
  });
  const teeth = Array.from({ length: 72 }, (_, i) => polar(cx, cy, i * 5, i % 2 ? 104 : 114));
  const knurl = `<polygon points="${teeth.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ')}" fill="url(#knurl)" stroke="${colors.line}" stroke-width="3" stroke-linejoin="round"/>`;
  const [px1, py1] = polar(cx, cy, value, 30);
  const [px2, py2] = polar(cx, cy, value, 74);
  return svg(
    width,
    height,
    [litSurface('knurl', [60, 40, 300, 290], [colors.steel, colors.faded, colors.keyLabel]), dome('cap')],
    ticks.join('') +
      knurl +
      circle(cx, cy, 96, `fill="url(#cap)" stroke="${colors.line}" stroke-width="3"`) +
      circle(cx, cy, 80, `fill="none" stroke="${colors.steel}" stroke-width="2"`) +
      `<line x1="${px1.toFixed(1)}" y1="${py1.toFixed(1)}" x2="${px2.toFixed(1)}" y2="${py2.toFixed(1)}" stroke="${colors.panel3}" stroke-width="10" stroke-linecap="round"/>`,
  );
}

export const knobPictures = [{ path: 'knob/preview.png', width: 364, height: 324, draw: rotaryKnob }];
