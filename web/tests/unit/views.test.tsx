import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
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

const row = (label: string) => screen.getByText(label).nextElementSibling?.textContent;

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

describe('ToyBoxView while its views are not built yet', () => {
  it('shows the live snapshot and follows pushes', async () => {
    const bridge = installClient({ engine_snapshot: readySnapshot });
    render(<ToyBoxView />);
    await flush();
    expect(screen.getByRole('heading').textContent).toBe('Your toys are ready.');
    expect(row('Engine status')).toBe('ready');
    expect(row('Snapshot version')).toBe('9');
    expect(row('Toys on the desktop')).toBe('2');
    expect(row('Catalog')).toBe('offline');
    expect(row('App version')).toBe('0.3.5');
    act(() => bridge.emit('engine:snapshot', { ...readySnapshot, version: 10, status: 'starting' }));
    expect(row('Engine status')).toBe('starting');
  });

  it('shows the starting banner after 3 s of "starting" only', async () => {
    installClient({ engine_snapshot: { ...readySnapshot, status: 'starting' } });
    render(<ToyBoxView />);
    await flush();
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByText('Getting your toys ready…', { selector: '.connection-banner span' })).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('Getting your toys ready…', { selector: '.connection-banner span' })).toBeTruthy();
  });

  it('shows the engine failure with a restart that calls engine_restart', async () => {
    const failed = { ...readySnapshot, status: 'error', error: 'Your toys stopped unexpectedly.' };
    const bridge = installClient({ engine_snapshot: failed, engine_restart: null });
    render(<ToyBoxView />);
    await flush();
    const banner = document.querySelector('.connection-banner.error');
    expect(banner?.getAttribute('role')).toBe('status');
    expect(banner?.querySelector('span')?.textContent).toBe('Your toys stopped unexpectedly.');
    fireEvent.click(screen.getByRole('button', { name: 'Restart toys' }));
    expect(bridge.commands().at(-1)).toBe('engine_restart');
  });

  it('outside the application says so in the error toast, which can be dismissed', async () => {
    render(<ToyBoxView />);
    await flush();
    const toast = screen.getByRole('alert');
    expect(toast.className).toBe('toast toast-error');
    expect(toast.textContent).toBe('Open this UI through the Tumblora desktop app, not a browser.');
    expect(row('Engine status')).toBe('starting');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss notification' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('ends its subscriptions when it goes away', async () => {
    const bridge = installClient({ engine_snapshot: readySnapshot });
    const { unmount } = render(<ToyBoxView />);
    await flush();
    unmount();
    await flush();
    expect(bridge.calls.filter(([op]) => op === 'unlisten')).toHaveLength(3);
  });
});

describe('QuickControlsView while its menu is not built yet', () => {
  it('shows the live snapshot through its own connection', async () => {
    const bridge = installClient({ engine_snapshot: readySnapshot });
    render(<QuickControlsView />);
    await flush();
    expect(row('Engine status')).toBe('ready');
    expect(row('Toys on the desktop')).toBe('2');
    expect(bridge.commands()).toEqual(['engine_snapshot', 'engine_thumbnails', 'designs_list']);
  });
});
