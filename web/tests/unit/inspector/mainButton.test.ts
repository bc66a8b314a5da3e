import { describe, expect, it } from 'vitest';
import { downloadState, progressText } from '../../../src/features/inspector/downloadState.ts';
import { mainButton } from '../../../src/features/inspector/mainButton.ts';
import type { ContentListEntry, DownloadPhase } from '../../../src/types/bridge.ts';

const entry = (phase: DownloadPhase, installed: boolean, progress = 0, error?: string) =>
  ({ id: 'orbit', phase, installed, progress, ...(error ? { error } : {}) }) as ContentListEntry;

const builtIn = undefined;
const available = entry('available', false);
const downloading = entry('downloading', false, 0.425);
const verifying = entry('verifying', false, 1);
const failed = entry('error', false, 0, 'Download cancelled');
const newerApp = entry('update', false);
const installed = entry('installed', true);
const updatingInstalled = entry('downloading', true, 0.5);

describe('the main button of a toy that is not placed', () => {
  // entry, engine not ready, adding -> text, icon, disabled, action
  it.each([
    ['built in', builtIn, false, false, 'Add to Desktop', 'plus', false, 'add'],
    ['built in, engine not ready', builtIn, true, false, 'Add to Desktop', 'plus', true, 'add'],
    ['built in, adding', builtIn, false, true, 'Adding…', 'plus', true, 'add'],
    ['not downloaded', available, false, false, 'Download & Add', 'download', false, 'add'],
    ['not downloaded, engine not ready', available, true, false, 'Download & Add', 'download', true, 'add'],
    ['not downloaded, adding', available, false, true, 'Adding…', 'download', true, 'add'],
    ['downloading', downloading, false, false, 'Downloading…', 'download', true, 'add'],
    ['downloading while adding', downloading, false, true, 'Downloading…', 'download', true, 'add'],
    ['verifying', verifying, false, false, 'Downloading…', 'download', true, 'add'],
    ['failed', failed, false, false, 'Download & Add', 'download', false, 'add'],
    ['needs a newer app', newerApp, false, false, 'Update Tumblora', 'download', false, 'update'],
    ['needs a newer app, engine not ready', newerApp, true, true, 'Update Tumblora', 'download', false, 'update'],
    ['installed download', installed, false, false, 'Add to Desktop', 'plus', false, 'add'],
    ['installed, an update of it downloading', updatingInstalled, false, false, 'Downloading…', 'plus', true, 'add'],
  ] as const)('%s', (_case, download, disabled, adding, text, icon, off, action) => {
    expect(mainButton({ download: downloadState(download), disabled, adding })).toEqual({
      text,
      icon,
      disabled: off,
      action,
    });
  });
});

describe('the download progress line', () => {
  it.each([
    [entry('downloading', false, 0), 'Downloading 0%'],
    [entry('downloading', false, 0.125), 'Downloading 13%'],
    [entry('downloading', false, 0.994), 'Downloading 99%'],
    [entry('verifying', false, 1), 'Almost ready…'],
    [{ ...entry('downloading', false), progress: 'half' } as unknown as ContentListEntry, 'Downloading 0%'],
    [entry('downloading', false, 7), 'Downloading 100%'],
  ])('%j reads %s', (download, text) => {
    expect(progressText(downloadState(download))).toBe(text);
  });
});
