import { describe, expect, it, vi } from 'vitest';
import { BRIDGE_GLOBAL, createClient, findBridge } from '../../src/native/client.ts';
import type { TwirloClient } from '../../src/types/bridge.ts';
import { createRecordingBridge, deferred, rejectWith, settle } from './support/recordingBridge.ts';

type MethodCase = [method: keyof TwirloClient, args: unknown[], command: string, sent: object];
type SubscriptionCase = [method: keyof TwirloClient, event: string, payload: unknown];

// Calls a method by name with untyped arguments, as the tables below list them.
const callMethod = (client: TwirloClient, method: keyof TwirloClient, args: unknown[] = []): unknown =>
  (client[method] as (...given: unknown[]) => unknown)(...args);

// method, its arguments, the command it invokes, the argument object it sends
const promiseMethods: MethodCase[] = [
  ['snapshot', [], 'engine_snapshot', {}],
  ['command', [{ kind: 'size', id: '3', scale: 1.2 }], 'engine_command', { command: { kind: 'size', id: '3', scale: 1.2 } }],
  ['restart', [], 'engine_restart', {}],
  ['thumbnails', [], 'engine_thumbnails', {}],
  ['downloadToy', ['pop-it'], 'content_download', { id: 'pop-it' }],
  ['cancelDownload', ['pop-it'], 'content_cancel', { id: 'pop-it' }],
  ['deleteDownload', ['pop-it'], 'content_remove', { id: 'pop-it' }],
  ['packImage', ['abc.png'], 'content_image', { name: 'abc.png' }],
  ['refreshCatalog', [], 'content_refresh', {}],
  ['designs', [], 'designs_list', {}],
  ['saveDesign', ['7', 'Night owl'], 'designs_save', { toyId: '7', name: 'Night owl' }],
  ['updateDesign', ['00ff00ff00ff00ff', '7', 1.5], 'designs_update', { id: '00ff00ff00ff00ff', toyId: '7', scale: 1.5 }],
  ['deleteDesign', ['00ff00ff00ff00ff'], 'designs_delete', { id: '00ff00ff00ff00ff' }],
  ['setTelemetry', ['granted'], 'telemetry_consent', { consent: 'granted' }],
  ['copyDiagnostics', [], 'app_copy_diagnostics', {}],
  ['openLogs', [], 'app_open_logs', {}],
  ['sendSupport', ['me@example.org', 'Hello'], 'app_send_support', { email: 'me@example.org', message: 'Hello' }],
  ['setLaunchAtLogin', [true], 'app_launch_at_login', { enabled: true }],
  ['checkForUpdates', [], 'update_check', {}],
  ['installUpdate', [], 'update_install', {}],
];

const droppedMethods: MethodCase[] = [
  ['welcomed', [], 'app_welcomed', {}],
  ['menuResize', [212.5, 318], 'menu_size', { width: 212.5, height: 318 }],
  ['menuClose', [], 'menu_close', {}],
  ['menuCustomize', ['7'], 'menu_customize', { toyId: '7' }],
];

const subscriptions: SubscriptionCase[] = [
  ['subscribe', 'engine:snapshot', { version: 4, status: 'ready' }],
  ['subscribeThumbnails', 'engine:thumbnail', { toyId: '7', image: 'data:image/png;base64,AA==' }],
  ['subscribeDesigns', 'designs:changed', [{ id: 'a', name: 'One' }]],
];

describe('client object', () => {
  it('has exactly the 28 methods of the command surface', () => {
    const client = createClient(createRecordingBridge());
    const names = [
      ...promiseMethods.map(([name]) => name),
      ...droppedMethods.map(([name]) => name),
      ...subscriptions.map(([name]) => name),
      'subscribeMenu',
    ];
    expect(Object.keys(client).sort()).toEqual(names.sort());
    expect(names).toHaveLength(28);
  });

  it.each(promiseMethods)('%s invokes its command and hands back the answer', async (method, args, command, sent) => {
    const answer = { ok: true, from: command };
    const bridge = createRecordingBridge({ [command]: answer });
    const result = await callMethod(createClient(bridge), method, args);
    expect(bridge.calls).toEqual([['invoke', command, sent]]);
    expect(result).toEqual(answer);
  });

  it.each(promiseMethods)('%s rejects with the native error text unchanged', async (method, args, command) => {
    const bridge = createRecordingBridge({ [command]: rejectWith('Add your email and a message.') });
    await expect(callMethod(createClient(bridge), method, args)).rejects.toBe('Add your email and a message.');
  });

  it('hands the caller the bridge promise itself', () => {
    const bridge = createRecordingBridge();
    const pending = Promise.resolve(null);
    bridge.invoke = () => pending;
    expect(createClient(bridge).snapshot()).toBe(pending);
  });

  it.each(droppedMethods)('%s sends its command and returns nothing', async (method, args, command, sent) => {
    const bridge = createRecordingBridge({ [command]: null });
    expect(callMethod(createClient(bridge), method, args)).toBeUndefined();
    expect(bridge.calls).toEqual([['invoke', command, sent]]);
  });

  it.each(droppedMethods)('%s swallows a rejection and a bridge that throws', async (method, args, command) => {
    // An unhandled rejection would fail the run.
    const rejecting = createRecordingBridge({ [command]: rejectWith('gone') });
    expect(callMethod(createClient(rejecting), method, args)).toBeUndefined();
    const unknown = createRecordingBridge();
    expect(callMethod(createClient(unknown), method, args)).toBeUndefined();
    const throwing = createRecordingBridge();
    throwing.invoke = () => {
      throw new Error('bridge torn down');
    };
    expect(callMethod(createClient(throwing), method, args)).toBeUndefined();
    await settle();
  });
});

describe('client subscriptions', () => {
  it.each(subscriptions)('%s hands the handler each payload until unsubscribed', async (method, event, payload) => {
    const bridge = createRecordingBridge();
    const handler = vi.fn();
    const unsubscribe = callMethod(createClient(bridge), method, [handler]) as () => void;
    expect(typeof unsubscribe).toBe('function');
    expect(bridge.calls).toEqual([['listen', event]]);
    bridge.emit(event, payload);
    expect(handler).toHaveBeenCalledWith(payload);
    unsubscribe();
    await settle();
    expect(bridge.calls).toEqual([['listen', event], ['unlisten', event, 1]]);
    bridge.emit(event, payload);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('ends a subscription once its listen is answered, delivering events until then', async () => {
    const bridge = createRecordingBridge();
    const answer = deferred();
    bridge.answerListen = () => answer.promise;
    const handler = vi.fn();
    const unsubscribe = createClient(bridge).subscribe(handler);
    unsubscribe();
    await settle();
    expect(bridge.commands()).toEqual([]);
    bridge.emit('engine:snapshot', { version: 1 });
    expect(handler).toHaveBeenCalledTimes(1);
    answer.resolve(1);
    await settle();
    expect(bridge.calls.at(-1)).toEqual(['unlisten', 'engine:snapshot', 1]);
    bridge.emit('engine:snapshot', { version: 2 });
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('ignores a refused listen and a failing unlisten', async () => {
    const refused = createRecordingBridge();
    refused.answerListen = () => Promise.reject('listen not allowed');
    const endRefused = createClient(refused).subscribeDesigns(() => {});
    endRefused();
    await settle();
    expect(refused.calls).toEqual([['listen', 'designs:changed']]);

    const failing = createRecordingBridge();
    failing.answerUnlisten = () => Promise.reject('unlisten failed');
    createClient(failing).subscribeThumbnails(() => {})();
    await settle();
    expect(failing.calls.at(-1)).toEqual(['unlisten', 'engine:thumbnail', 1]);
  });

  it('keeps two subscriptions to one event independent', async () => {
    const bridge = createRecordingBridge();
    const client = createClient(bridge);
    const first = vi.fn();
    const second = vi.fn();
    const endFirst = client.subscribe(first);
    client.subscribe(second);
    bridge.emit('engine:snapshot', { version: 1 });
    endFirst();
    await settle();
    bridge.emit('engine:snapshot', { version: 2 });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
  });
});

describe('subscribeMenu', () => {
  const subscribeWith = async (currentAnswer: unknown) => {
    const bridge = createRecordingBridge({ menu_current: currentAnswer });
    const calls: unknown[][] = [];
    const handler = (...args: unknown[]) => {
      calls.push(args);
    };
    const unsubscribe = createClient(bridge).subscribeMenu(handler);
    await settle();
    return { bridge, calls, unsubscribe };
  };

  it('listens to both menu events before asking once for the open toy', async () => {
    const { bridge, calls } = await subscribeWith('12');
    expect(bridge.calls).toEqual([
      ['listen', 'menu:open'],
      ['listen', 'menu:closed'],
      ['invoke', 'menu_current', {}],
    ]);
    expect(calls).toEqual([['12']]);
  });

  it.each([[null], [''], [rejectWith('Command menu_current not found')]])(
    'calls nothing when menu_current answers %j',
    async (answer) => {
      const { calls } = await subscribeWith(answer);
      expect(calls).toEqual([]);
    },
  );

  it('hands over the toy of "menu:open" and nothing at all for "menu:closed"', async () => {
    const { bridge, calls, unsubscribe } = await subscribeWith(null);
    bridge.emit('menu:open', { toyId: '5' });
    bridge.emit('menu:closed', null);
    expect(calls).toEqual([['5'], []]);
    unsubscribe();
    await settle();
    expect(bridge.listenerCount('menu:open') + bridge.listenerCount('menu:closed')).toBe(0);
    bridge.emit('menu:open', { toyId: '6' });
    expect(calls).toHaveLength(2);
  });
});

describe('findBridge', () => {
  it('finds the injected bridge global and nothing else', () => {
    const bridge = createRecordingBridge();
    expect(findBridge({ [BRIDGE_GLOBAL]: bridge })).toBe(bridge);
    expect(findBridge({})).toBeUndefined();
    expect(findBridge({ [BRIDGE_GLOBAL]: { invoke: 1 } })).toBeUndefined();
  });
});
