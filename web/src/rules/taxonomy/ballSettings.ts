// The settings a built-in ball may carry: known keys only, each within its range.
import type { BallImpactProfile, BallSettings } from '../../types/library.ts';
import { isPlainObject } from '../values.ts';

export const ballImpactProfiles: readonly BallImpactProfile[] = Object.freeze([
  'soft-ball',
  'felt-ball',
  'leather-ball',
  'hollow-ball',
  'rigid-ball',
  'glass-ball',
  'resin-ball',
]);

const ballRanges: Readonly<Record<string, readonly [number, number]>> = Object.freeze({
  wallBounce: [0.1, 0.95],
  floorBounce: [0.1, 0.95],
  airDamping: [0.01, 5],
  floatDamping: [0.05, 5],
  rollingDamping: [0.1, 10],
  squash: [0, 0.3],
  squashRecovery: [100, 1600],
  squashDamping: [8, 80],
});

function isBallSetting(key: string, value: unknown): boolean {
  if (key === 'impactProfile') {
    return ballImpactProfiles.includes(value as BallImpactProfile);
  }
  if (!Object.hasOwn(ballRanges, key)) return false;
  const [lowest, highest] = ballRanges[key]!;
  return typeof value === 'number' && Number.isFinite(value) && value >= lowest && value <= highest;
}

/** Never throws; any key may be absent and an empty object passes. */
export function isBallSettings(value: unknown): value is BallSettings {
  return isPlainObject(value) && Object.entries(value).every(([key, entry]) => isBallSetting(key, entry));
}
