import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createClient } from '../../src/native/client.ts';
import { chooseRootView } from '../../src/views/chooseRootView.ts';
import { QuickControlsView } from '../../src/views/QuickControlsView.tsx';
import { ToyBoxView } from '../../src/views/ToyBoxView.tsx';
import { type Answers, createRecordingBridge } from './support/recordingBridge.ts';

const flush = () => act(async () => {});

const readySnapshot = {
  version: 9,
  status: 'ready',
  error: null,
  appVersion: '0.3.5',
  state: { toys: [{ id: '1' }, { id: '2' }], master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false },
  content: { status: 'offline', toys: [] },
};

function installClient(answers: Answers) {
  const bridge = createRecordingBridge({ engine_thumbnails: {}, designs_list: [], ...answers });
  window.twirlo = createClient(bridge);
  return bridge;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  cleanup();
  delete window.twirlo;
  vi.useRealTimers();
});

describe('chooseRootView', () => {
  it.each([
    ['?menu', QuickControlsView],
    ['?menu=', QuickControlsView],
    ['?menu=1', QuickControlsView],
    ['?x=1&menu', QuickControlsView],
    ['', ToyBoxView],
    ['?', ToyBoxView],
    ['?menus=1', ToyBoxView],
    ['?x=menu', ToyBoxView],
  ])('%j starts %o', (search, view) => {
    expect(chooseRootView(search)).toBe(view);
  });
});

describe('QuickControlsView while no menu is open', () => {
  it('starts its own connection, asks for the open toy and shows nothing', async () => {
    const bridge = installClient({ engine_snapshot: readySnapshot, menu_current: null });
    const { container } = render(<QuickControlsView />);
    await flush();
    expect(container.querySelector('[data-view="quick-controls"]')?.childElementCount).toBe(0);
    expect(bridge.commands()).toEqual(['engine_snapshot', 'engine_thumbnails', 'designs_list', 'menu_current']);
    expect(bridge.listenerCount('menu:open')).toBe(1);
    expect(bridge.listenerCount('menu:closed')).toBe(1);
  });
});
