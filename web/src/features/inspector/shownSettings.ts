import type { ToySettings } from './toySettings.ts';

const finiteOr = (value: unknown, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/**
 * The size and sound the inspector shows. The settings may be a desk toy as the engine sent it, so
 * a missing or malformed value shows as the default of a new toy.
 */
export const shownSettings = (settings: ToySettings): ToySettings => ({
  scale: finiteOr(settings.scale, 1),
  volume: finiteOr(settings.volume, 1),
  sound: typeof settings.sound === 'boolean' ? settings.sound : true,
});
