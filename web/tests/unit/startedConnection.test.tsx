import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createClient } from '../../src/native/client.ts';
import { startConnectionEarly } from '../../src/native/startedConnection.ts';
import { useShellConnection } from '../../src/native/useShellConnection.ts';
import {
  connectionStartCalls,
  createRecordingBridge,
  settle,
} from './support/recordingBridge.ts';

const answers = () => ({
  engine_snapshot: {
    version: 4,
    status: 'ready',
    error: null,
    state: { toys: [], master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false },
    content: { status: 'unconfigured', toys: [] },
  },
  engine_thumbnails: {},
  designs_list: [],
});

describe('a connection started before the page renders', () => {
  it('gives the first view its snapshot at the first render, without subscribing again', async () => {
    const bridge = createRecordingBridge(answers());
    const client = createClient(bridge);
    startConnectionEarly(client);
    await settle();
    const { result, unmount } = renderHook(() => useShellConnection(client));
    expect(result.current).toMatchObject({ version: 4, status: 'ready' });
    await act(settle);
    expect(bridge.calls).toEqual(connectionStartCalls);
    unmount();
    await settle();
    expect(bridge.listenerCount('engine:snapshot')).toBe(0);
  });

  it('is taken once: a later view, or a view of another client, starts its own', async () => {
    const bridge = createRecordingBridge(answers());
    const client = createClient(bridge);
    const other = createRecordingBridge(answers());
    startConnectionEarly(client);
    const otherView = renderHook(() => useShellConnection(createClient(other)));
    await act(settle);
    expect(other.calls).toEqual(connectionStartCalls);

    const first = renderHook(() => useShellConnection(client));
    first.unmount();
    const second = renderHook(() => useShellConnection(client));
    await act(settle);
    const twice = [...connectionStartCalls, ...connectionStartCalls];
    expect(bridge.calls.filter(([op]) => op !== 'unlisten')).toEqual(twice);
    expect(bridge.listenerCount('engine:snapshot')).toBe(1);
    second.unmount();
    otherView.unmount();
    await settle();
    expect(bridge.listenerCount('engine:snapshot')).toBe(0);
    expect(other.listenerCount('engine:snapshot')).toBe(0);
  });
});
