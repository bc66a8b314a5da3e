import { describe, expect, it } from 'vitest';
import { updateNoticeText, updatePercent, updateStatusLine } from '../../../src/features/settings/updateTexts.ts';
import type { UpdateState } from '../../../src/types/bridge.ts';

const update = (fields: Omit<Partial<UpdateState>, 'phase'> & { phase: string }): UpdateState =>
  ({ supported: true, ...fields }) as UpdateState;
const failedInstall = "The update didn't install. Try again later.";

describe('update status line', () => {
  it.each([
    ['idle', update({ phase: 'idle' }), '0.3.5', 'Tumblora 0.3.5'],
    ['idle after a failed background check', update({ phase: 'idle', error: 'x' }), '0.3.5', 'Tumblora 0.3.5'],
    ['idle without an app version', update({ phase: 'idle' }), undefined, 'Tumblora '],
    ['checking', update({ phase: 'checking' }), '0.3.5', 'Checking for updates…'],
    ['current', update({ phase: 'current' }), '0.3.5', 'Tumblora 0.3.5 is up to date.'],
    ['available', update({ phase: 'available', version: '0.4.0' }), '0.3.5', 'Tumblora 0.4.0 is ready.'],
    [
      'available after a failed install',
      update({ phase: 'available', version: '0.4.0', error: failedInstall }),
      '0.3.5',
      `Tumblora 0.4.0 is ready. ${failedInstall}`,
    ],
    ['downloading at the start', update({ phase: 'downloading', version: '0.4.0', progress: 0 }), '0.3.5', 'Downloading Tumblora 0.4.0… 0%'],
    ['downloading, half up', update({ phase: 'downloading', version: '0.4.0', progress: 0.125 }), '0.3.5', 'Downloading Tumblora 0.4.0… 13%'],
    ['downloading without progress', update({ phase: 'downloading', version: '0.4.0' }), '0.3.5', 'Downloading Tumblora 0.4.0… 0%'],
    ['downloaded', update({ phase: 'downloading', version: '0.4.0', progress: 1 }), '0.3.5', 'Downloading Tumblora 0.4.0… 100%'],
    [
      'error',
      update({ phase: 'error', error: "Couldn't check for updates. Try again later." }),
      '0.3.5',
      "Couldn't check for updates. Try again later.",
    ],
    ['error without a text', update({ phase: 'error' }), '0.3.5', ''],
    ['a phase the page does not know', update({ phase: 'paused' }), '0.3.5', ''],
  ])('%s', (_, state, version, line) => {
    expect(updateStatusLine(state, version)).toBe(line);
  });
});

describe('update percentage', () => {
  it.each([
    [0, 0],
    [0.125, 13],
    [0.004, 0],
    [0.005, 1],
    [0.999, 100],
    [1, 100],
    [undefined, 0],
    [Number.NaN, 0],
  ])('%s gives %i', (progress, percent) => {
    expect(updatePercent(progress)).toBe(percent);
  });
});

describe('update notice paragraph', () => {
  it.each([
    ['ready', update({ phase: 'available', version: '0.4.0' }), 'Restart to update. Your toys come back where they were.'],
    ['downloading', update({ phase: 'downloading', version: '0.4.0', progress: 0.5 }), 'Downloading… 50%'],
    ['downloading without progress', update({ phase: 'downloading', version: '0.4.0' }), 'Downloading… 0%'],
    ['after a failed install', update({ phase: 'available', version: '0.4.0', error: failedInstall }), failedInstall],
  ])('%s', (_, state, text) => {
    expect(updateNoticeText(state)).toBe(text);
  });
});
