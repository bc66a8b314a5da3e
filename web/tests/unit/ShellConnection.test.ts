import { describe, expect, it, vi } from 'vitest';
import { createClient } from '../../src/native/client.ts';
import { ShellConnection, errorTexts } from '../../src/native/ShellConnection.ts';
import { placeholderSnapshot } from '../../src/native/localState.ts';
import type { EngineReply, EngineSnapshot, ToyInstance } from '../../src/types/bridge.ts';
import {
  type Answers,
  connectionStartCalls,
  createRecordingBridge,
  deferred,
  rejectWith,
  settle,
} from './support/recordingBridge.ts';

const knob = (id: string, scale = 1): ToyInstance => ({
  id,
  type: 'knob',
  scale,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  colors: [],
  options: [],
  presets: [],
  actions: [],
});

const snapshotAt = (version: number, extra: object = {}): EngineSnapshot => ({
  version,
  status: 'ready',
  error: null,
  state: { toys: [knob('1')], master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false },
  content: { status: 'unconfigured', toys: [] },
  ...extra,
});

const nativeAnswers = (extra = {}) => ({
  engine_snapshot: snapshotAt(3),
  engine_thumbnails: {},
  designs_list: [],
  ...extra,
});

async function connect(answers = nativeAnswers()) {
  const bridge = createRecordingBridge(answers);
  const connection = new ShellConnection(createClient(bridge));
  const stop = connection.start();
  await settle();
  return { bridge, connection, stop };
}

describe('ShellConnection start', () => {
  it('subscribes to each event before fetching its value', async () => {
    const { bridge } = await connect();
    expect(bridge.calls).toEqual(connectionStartCalls);
  });

  it('starts from the placeholder and takes the fetched values', async () => {
    const designs = [{ id: '0123456789abcdef', name: 'Mine', type: 'knob' }];
    const bridge = createRecordingBridge(nativeAnswers({ designs_list: designs }));
    const connection = new ShellConnection(createClient(bridge));
    expect(connection.view()).toMatchObject({ version: -1, status: 'starting', actionError: null });
    expect(connection.view().state.master).toEqual({ enabled: true, volume: 1 });
    connection.start();
    await settle();
    expect(connection.snapshot).toEqual(snapshotAt(3));
    expect(connection.designs).toEqual(designs);
  });

  it('without a client object shows the not-in-app text and calls nothing', async () => {
    const connection = new ShellConnection(undefined);
    connection.start();
    expect(connection.actionError).toBe('Open this UI through the Tumblora desktop app, not a browser.');
    expect(connection.snapshot).toBe(placeholderSnapshot);
    await expect(connection.command({ kind: 'undo' })).resolves.toEqual({
      ok: false,
      error: 'The control panel lost its connection. Reopen Tumblora to try again.',
    });
  });

  it('reports a failed first fetch and still accepts pushes', async () => {
    const { bridge, connection } = await connect(nativeAnswers({ engine_snapshot: rejectWith('bridge closed') }));
    expect(connection.actionError).toBe('Could not connect to the desktop shell.');
    bridge.emit('engine:snapshot', snapshotAt(0));
    expect(connection.snapshot.version).toBe(0);
  });

  it('ignores failed thumbnail and design fetches', async () => {
    const { connection } = await connect(
      nativeAnswers({ engine_thumbnails: rejectWith('x'), designs_list: rejectWith('y') }),
    );
    expect(connection.actionError).toBeNull();
    expect(connection.thumbnails).toEqual({});
    expect(connection.designs).toEqual([]);
  });

  it('ends its three subscriptions when stopped', async () => {
    const { bridge, stop } = await connect();
    stop();
    await settle();
    expect(bridge.calls.filter(([op]) => op === 'unlisten')).toEqual([
      ['unlisten', 'engine:snapshot', 1],
      ['unlisten', 'engine:thumbnail', 2],
      ['unlisten', 'designs:changed', 3],
    ]);
    expect(['engine:snapshot', 'engine:thumbnail', 'designs:changed'].map(bridge.listenerCount)).toEqual([0, 0, 0]);
  });
});

describe('ShellConnection acceptance by version', () => {
  it('drops a fetched snapshot older than a pushed one', async () => {
    const fetched = deferred();
    const { bridge, connection } = await connect(nativeAnswers({ engine_snapshot: () => fetched.promise }));
    bridge.emit('engine:snapshot', snapshotAt(8, { status: 'starting' }));
    fetched.resolve(snapshotAt(7));
    await settle();
    expect(connection.snapshot).toMatchObject({ version: 8, status: 'starting' });
  });

  it('replaces the whole snapshot: no key of the older one survives', async () => {
    const { bridge, connection } = await connect(nativeAnswers({ engine_snapshot: snapshotAt(3, { welcome: true }) }));
    bridge.emit('engine:snapshot', { version: 4, status: 'error', error: 'Your toys stopped unexpectedly.' });
    expect(connection.snapshot).toEqual({ version: 4, status: 'error', error: 'Your toys stopped unexpectedly.' });
    expect(connection.view().engineError).toBe('Your toys stopped unexpectedly.');
  });

  it('tells listeners about each accepted change only', async () => {
    const { bridge, connection } = await connect();
    const listener = vi.fn();
    connection.listen(listener);
    bridge.emit('engine:snapshot', snapshotAt(2));
    expect(listener).not.toHaveBeenCalled();
    const before = connection.view();
    bridge.emit('engine:snapshot', snapshotAt(4));
    expect(listener).toHaveBeenCalledTimes(1);
    expect(connection.view()).not.toBe(before);
    expect(connection.view()).toBe(connection.view());
  });
});

describe('ShellConnection command', () => {
  it('applies the command locally before the engine answers, then returns the reply', async () => {
    const reply = deferred();
    const { bridge, connection } = await connect(nativeAnswers({ engine_command: () => reply.promise }));
    const result = connection.command({ kind: 'size', id: '1', scale: 2 });
    expect(connection.snapshot.state.toys[0].scale).toBe(2);
    expect(connection.snapshot.version).toBe(3);
    expect(bridge.calls.at(-1)).toEqual(['invoke', 'engine_command', { command: { kind: 'size', id: '1', scale: 2 } }]);
    reply.resolve({ ok: true, error: null, toyId: null });
    await expect(result).resolves.toEqual({ ok: true, error: null, toyId: null });
    expect(connection.actionError).toBeNull();
    expect(connection.snapshot.state.toys[0].scale).toBe(2);
  });

  it.each([
    ['its own text', 'Your toys are restarting. Try again in a moment.', 'Your toys are restarting. Try again in a moment.'],
    ['a null error', null, 'That action could not be completed.'],
    ['an empty error', '', 'That action could not be completed.'],
  ])('a refused command shows %s and is undone by the re-fetch', async (_, error, shown) => {
    const refusal = { ok: false, error, toyId: null };
    const { bridge, connection } = await connect(nativeAnswers({ engine_command: refusal }));
    await expect(connection.command({ kind: 'size', id: '1', scale: 2 })).resolves.toEqual(refusal);
    expect(connection.actionError).toBe(shown);
    expect(connection.snapshot.state.toys[0].scale).toBe(1);
    expect(bridge.commands().slice(-2)).toEqual(['engine_command', 'engine_snapshot']);
  });

  it('a rejected call keeps the local change and answers the connection text', async () => {
    const { bridge, connection } = await connect(nativeAnswers({ engine_command: rejectWith('Invalid args') }));
    await expect(connection.command({ kind: 'size', id: '1', scale: 2 })).resolves.toEqual({
      ok: false,
      error: 'The control panel lost its connection. Reopen Tumblora to try again.',
    });
    expect(connection.actionError).toBe(errorTexts.connectionLost);
    expect(connection.snapshot.state.toys[0].scale).toBe(2);
    expect(bridge.commands().at(-1)).toBe('engine_command');
    bridge.emit('engine:snapshot', snapshotAt(4));
    expect(connection.snapshot.state.toys[0].scale).toBe(1);
  });

  it('a refused command whose re-fetch fails ends with the connection text', async () => {
    let fetches = 0;
    const answers = nativeAnswers({
      engine_command: { ok: false, error: 'Download this toy before adding it.', toyId: null },
      engine_snapshot: () => (++fetches === 1 ? snapshotAt(3) : Promise.reject('gone')),
    });
    const { connection } = await connect(answers);
    await expect(connection.command({ kind: 'add', type: 'knob', scale: 1, volume: 1, sound: true })).resolves.toEqual({
      ok: false,
      error: errorTexts.connectionLost,
    });
    expect(connection.actionError).toBe(errorTexts.connectionLost);
  });

  it('applies overlapping commands on top of each other', async () => {
    const replies: ReturnType<typeof deferred<EngineReply>>[] = [];
    const answers = nativeAnswers({
      engine_command: () => {
        const reply = deferred<EngineReply>();
        replies.push(reply);
        return reply.promise;
      },
    });
    const { connection } = await connect(answers);
    const size = connection.command({ kind: 'size', id: '1', scale: 2 });
    const audio = connection.command({ kind: 'audio', id: '1', volume: 0.3, sound: false });
    expect(connection.snapshot.state.toys[0]).toMatchObject({ scale: 2, volume: 0.3, sound: false });
    replies.forEach((reply) => reply.resolve({ ok: true, error: null, toyId: null }));
    await Promise.all([size, audio]);
  });

  it('changes nothing locally for an unknown toy but still sends the command', async () => {
    const { bridge, connection } = await connect(nativeAnswers({ engine_command: { ok: true, error: null, toyId: null } }));
    const before = connection.snapshot;
    await connection.command({ kind: 'size', id: '42', scale: 2 });
    expect(connection.snapshot).toBe(before);
    expect(bridge.commands().at(-1)).toBe('engine_command');
  });
});

describe('ShellConnection error texts', () => {
  // operation, its argument, the native answer, the expected error text, the expected result
  type Operation = 'reconnect' | 'downloadToy' | 'refreshCatalog' | 'cancelDownload';
  const cases: [Operation, string | undefined, Answers, string | null, unknown][] = [
    ['reconnect', undefined, { engine_restart: rejectWith('x') }, 'Could not restart the engine.', undefined],
    ['reconnect', undefined, { engine_restart: null }, null, undefined],
    ['downloadToy', 'pop-it', { content_download: { ok: false, error: 'Invalid toy ID' } }, 'Invalid toy ID', { ok: false, error: 'Invalid toy ID' }],
    ['downloadToy', 'pop-it', { content_download: { ok: false } }, 'Could not download this toy. Try again.', { ok: false }],
    ['downloadToy', 'pop-it', { content_download: rejectWith('x') }, 'Download failed. Check your connection and try again.', { ok: false }],
    ['downloadToy', 'pop-it', { content_download: { ok: true, error: null } }, null, { ok: true, error: null }],
    ['refreshCatalog', undefined, { content_refresh: rejectWith('x') }, 'Could not refresh the catalog.', undefined],
    ['cancelDownload', 'pop-it', { content_cancel: rejectWith('x') }, 'Could not cancel the download.', undefined],
  ];

  it.each(cases)('%s(%j) with %j sets %j', async (operation, argument, answers, text, result) => {
    const { connection } = await connect(nativeAnswers(answers));
    const run = connection[operation] as (argument?: string) => Promise<unknown>;
    await expect(run(argument)).resolves.toEqual(result);
    expect(connection.actionError).toBe(text);
  });

  it.each([
    ['a refusal with a text', () => Promise.resolve({ ok: false, error: 'That design no longer exists.' }), 'That design no longer exists.', { ok: false, error: 'That design no longer exists.' }],
    ['a refusal without one', () => Promise.resolve({ ok: false, error: '' }), 'That design action could not be completed.', { ok: false, error: '' }],
    ['a failed call', () => Promise.reject('x'), errorTexts.connectionLost, { ok: false }],
    ['a throwing function', () => { throw new Error('x'); }, errorTexts.connectionLost, { ok: false }],
  ])('designAction with %s', async (_, action, text, result) => {
    const { connection } = await connect();
    await expect(connection.designAction(action)).resolves.toEqual(result);
    expect(connection.actionError).toBe(text);
  });

  it('keeps the latest error until dismissed; success does not clear it', async () => {
    const { connection } = await connect(
      nativeAnswers({ content_refresh: rejectWith('x'), content_cancel: rejectWith('y'), engine_restart: null }),
    );
    await connection.refreshCatalog();
    await connection.cancelDownload('a');
    await connection.reconnect();
    expect(connection.actionError).toBe('Could not cancel the download.');
    connection.dismissError();
    expect(connection.actionError).toBeNull();
  });
});

describe('ShellConnection thumbnails and designs', () => {
  it('keeps thumbnails received by event over the first fetch', async () => {
    const fetched = deferred();
    const { bridge, connection } = await connect(nativeAnswers({ engine_thumbnails: () => fetched.promise }));
    bridge.emit('engine:thumbnail', { toyId: '1', image: 'data:image/png;base64,NEW' });
    bridge.emit('engine:thumbnail', { toyId: '2', image: null });
    fetched.resolve({ 1: 'data:image/png;base64,OLD', 2: 'data:image/png;base64,TWO' });
    await settle();
    expect(connection.thumbnails).toEqual({ 1: 'data:image/png;base64,NEW', 2: 'data:image/png;base64,TWO' });
    bridge.emit('engine:thumbnail', { toyId: '2', image: null });
    expect(connection.thumbnails).toEqual({ 1: 'data:image/png;base64,NEW' });
  });

  it('shows whichever design list arrived last', async () => {
    const fetched = deferred();
    const { bridge, connection } = await connect(nativeAnswers({ designs_list: () => fetched.promise }));
    bridge.emit('designs:changed', [{ id: 'b' }]);
    expect(connection.designs).toEqual([{ id: 'b' }]);
    fetched.resolve([{ id: 'a' }]);
    await settle();
    expect(connection.designs).toEqual([{ id: 'a' }]);
  });
});
