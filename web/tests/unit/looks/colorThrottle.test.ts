import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createColorThrottle } from '../../../src/features/looks/colorThrottle.ts';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});

afterEach(() => {
  vi.useRealTimers();
});

// Runs a script of [milliseconds from the start, action] and answers [time, colour] of every send.
function run(script: [number, 'push' | 'flush' | 'cancel', string?][], until = 500) {
  const sent: [number, string][] = [];
  const start = Date.now();
  const throttle = createColorThrottle(50, (color) => sent.push([Date.now() - start, color]));
  for (const [at, action, color] of script) {
    vi.advanceTimersByTime(at - (Date.now() - start));
    if (action === 'push') throttle.push(color!);
    else throttle[action]();
  }
  vi.advanceTimersByTime(until - (Date.now() - start));
  return sent;
}

describe('colour throttle', () => {
  it.each([
    ['a single change goes out at once', [[0, 'push', '#000001']], [[0, '#000001']]],
    [
      'a burst sends the first at once, then one per 50 ms, and always the last',
      [
        [0, 'push', '#000001'],
        [10, 'push', '#000002'],
        [20, 'push', '#000003'],
        [60, 'push', '#000004'],
        [70, 'push', '#000005'],
      ],
      [
        [0, '#000001'],
        [50, '#000003'],
        [100, '#000005'],
      ],
    ],
    [
      'a change after a quiet spell goes out at once',
      [
        [0, 'push', '#000001'],
        [200, 'push', '#000002'],
      ],
      [
        [0, '#000001'],
        [200, '#000002'],
      ],
    ],
    [
      'flush sends the waiting colour at once, and nothing later',
      [
        [0, 'push', '#000001'],
        [20, 'push', '#000002'],
        [30, 'flush'],
      ],
      [
        [0, '#000001'],
        [30, '#000002'],
      ],
    ],
    ['flush with nothing waiting sends nothing', [[0, 'push', '#000001'], [80, 'flush']], [[0, '#000001']]],
    [
      'cancel drops the waiting colour',
      [
        [0, 'push', '#000001'],
        [20, 'push', '#000002'],
        [30, 'cancel'],
      ],
      [[0, '#000001']],
    ],
  ] as const)('%s', (_, script, sends) => {
    expect(run(script as unknown as Parameters<typeof run>[0])).toEqual(sends);
  });
});
