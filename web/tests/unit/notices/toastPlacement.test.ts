import { describe, expect, it } from 'vitest';
import { toastPlacement, type Rect } from '../../../src/features/notices/toastPlacement.ts';

// The inspector column and the usage question as the toy box lays them out at each size.
const inspectorAt = (width: number, height: number, column: number): Rect => ({
  left: width - 16 - column,
  top: 56,
  right: width - 16,
  bottom: height - 16,
});
const usageQuestion = (height: number): Rect => ({ left: 24, top: height - 24 - 150, right: 384, bottom: height - 24 });

describe('toastPlacement', () => {
  it.each([
    ['nothing in the way: centred, 24px up', 1360, 900, 300, [], { left: 530, bottom: 24 }],
    ['a short toast beside the inspector at 1360: centred', 1360, 900, 300, [inspectorAt(1360, 900, 400)], { left: 530, bottom: 24 }],
    ['a wide toast at 1360: moved left of the inspector', 1360, 900, 700, [inspectorAt(1360, 900, 400)], { left: 944 - 12 - 700, bottom: 24 }],
    ['at 880: moved left of the inspector', 880, 650, 300, [inspectorAt(880, 650, 340)], { left: 524 - 12 - 300, bottom: 24 }],
    [
      'at 880 with the usage question: above it, left of the inspector',
      880,
      650,
      300,
      [inspectorAt(880, 650, 340), usageQuestion(650)],
      { left: 524 - 12 - 300, bottom: 24 + 150 + 12 },
    ],
  ])('%s', (_name, width, height, toastWidth, avoid, expected) => {
    const place = toastPlacement(width, height, toastWidth, 42, avoid);
    expect({ left: place.left, bottom: place.bottom }).toEqual(expected);
  });

  it('squeezes a toast wider than the free space, so its text wraps there', () => {
    const place = toastPlacement(880, 650, 600, 42, [inspectorAt(880, 650, 340)]);
    expect(place.left).toBe(24);
    expect(place.bottom).toBe(24);
    expect(place.maxWidth).toBe(524 - 12 - 24);
  });
});
