import { describe, expect, it } from 'vitest';
import { downloadStatusText } from '../../../src/features/downloads/downloadStatusText.ts';
import type { ContentListEntry } from '../../../src/types/bridge.ts';

const entry = (fields: Partial<ContentListEntry>) => ({ download: fields as ContentListEntry });

describe('downloadStatusText', () => {
  it.each([
    ['a toy that ships with the page', {}, ''],
    ['installed and idle', entry({ installed: true, phase: 'installed', progress: 0 }), ''],
    ['installed, its update downloading', entry({ installed: true, phase: 'downloading', progress: 0.5 }), 'Downloading 50%'],
    ['downloading, nothing yet', entry({ installed: false, phase: 'downloading', progress: 0 }), 'Downloading 0%'],
    ['a half rounds up', entry({ installed: false, phase: 'downloading', progress: 0.125 }), 'Downloading 13%'],
    ['just under a half rounds down', entry({ installed: false, phase: 'downloading', progress: 0.1249 }), 'Downloading 12%'],
    ['another half rounds up', entry({ installed: false, phase: 'downloading', progress: 0.375 }), 'Downloading 38%'],
    ['verifying reads as downloading', entry({ installed: false, phase: 'verifying', progress: 1 }), 'Downloading 100%'],
    ['a missing progress reads 0', entry({ installed: false, phase: 'downloading' }), 'Downloading 0%'],
    ['failed', entry({ installed: false, phase: 'error', progress: 0 }), 'Download failed'],
    ['needs a newer application', entry({ installed: false, phase: 'update', progress: 0 }), 'Needs update'],
    ['available', entry({ installed: false, phase: 'available', progress: 0 }), ''],
  ])('%s: "%s"', (_, definition, text) => {
    expect(downloadStatusText(definition)).toBe(text);
  });
});
