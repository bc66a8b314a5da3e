// The page's one gateway to the native side: a thin method per application command or event
// subscription, built on the bridge global that the desktop application injects into its windows.
//
// The bridge gives:
//   invoke(command, args) -> Promise (resolves with the JSON answer, rejects with the error text)
//   listen(event, handler) -> Promise<id> (handler gets the event's JSON payload)
//   unlisten(event, id) -> Promise<void>
import type {
  ActionReply,
  DesignRecord,
  EngineReply,
  EngineSnapshot,
  MenuOpenEvent,
  NativeBridge,
  ThumbnailMap,
  TwirloClient,
  Unsubscribe,
} from '../types/bridge.ts';

export const BRIDGE_GLOBAL = '__TUMBLORA_BRIDGE__';

declare global {
  interface Window {
    /** The native client object, installed only inside the application's windows. */
    twirlo?: TwirloClient;
    [BRIDGE_GLOBAL]?: unknown;
  }
}

export function findBridge(win: { [BRIDGE_GLOBAL]?: unknown } | undefined): NativeBridge | undefined {
  const bridge = win?.[BRIDGE_GLOBAL] as Partial<NativeBridge> | null | undefined;
  return bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function'
    ? (bridge as NativeBridge)
    : undefined;
}

type Arguments = Readonly<Record<string, unknown>>;

export function createClient(bridge: NativeBridge): TwirloClient {
  // The native side answers each command with the shape its declaration names; the bridge itself
  // only knows JSON.
  const call = <T>(command: string, args?: Arguments): Promise<T> =>
    bridge.invoke(command, args ?? {}) as Promise<T>;

  // Starts the call and forgets it: neither its answer nor its failure reaches anyone.
  const drop = (command: string, args?: Arguments): void => {
    try {
      Promise.resolve(call(command, args)).catch(() => {});
    } catch {
      // A bridge that throws instead of rejecting is ignored the same way.
    }
  };

  // Listens at once and hands back, synchronously, a function that ends the subscription once the
  // listen has been answered. A refused listen or a failing unlisten is never reported.
  const listenPayload = <T>(event: string, handler: (payload: T) => void): Unsubscribe => {
    let registration: Promise<unknown>;
    try {
      registration = Promise.resolve(bridge.listen(event, (payload) => handler(payload as T)));
    } catch (error) {
      registration = Promise.reject(error);
    }
    registration.catch(() => {});
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      registration
        .then((id) => bridge.unlisten(event, id))
        .catch(() => {});
    };
  };

  return {
    snapshot: () => call<EngineSnapshot>('engine_snapshot'),
    subscribe: (handler) => listenPayload('engine:snapshot', handler),
    command: (command) => call<EngineReply>('engine_command', { command }),
    restart: () => call<null>('engine_restart'),
    thumbnails: () => call<ThumbnailMap>('engine_thumbnails'),
    subscribeThumbnails: (handler) => listenPayload('engine:thumbnail', handler),
    downloadToy: (id) => call<ActionReply>('content_download', { id }),
    cancelDownload: (id) => call<null>('content_cancel', { id }),
    deleteDownload: (id) => call<ActionReply>('content_remove', { id }),
    packImage: (name) => call<string | null>('content_image', { name }),
    refreshCatalog: () => call<null>('content_refresh'),
    designs: () => call<DesignRecord[]>('designs_list'),
    subscribeDesigns: (handler) => listenPayload('designs:changed', handler),
    saveDesign: (toyId, name) => call<ActionReply>('designs_save', { toyId, name }),
    updateDesign: (id, toyId, scale) => call<ActionReply>('designs_update', { id, toyId, scale }),
    deleteDesign: (id) => call<ActionReply>('designs_delete', { id }),
    setTelemetry: (consent) => call<null>('telemetry_consent', { consent }),
    copyDiagnostics: () => call<null>('app_copy_diagnostics'),
    openLogs: () => call<null>('app_open_logs'),
    sendSupport: (email, message) => call<null>('app_send_support', { email, message }),
    welcomed: () => {
      drop('app_welcomed');
    },
    setLaunchAtLogin: (enabled) => call<null>('app_launch_at_login', { enabled }),
    checkForUpdates: () => call<null>('update_check'),
    installUpdate: () => call<null>('update_install'),
    subscribeMenu: (handler) => {
      const endOpen = listenPayload<MenuOpenEvent | null>('menu:open', (payload) =>
        handler(payload?.toyId),
      );
      const endClosed = listenPayload('menu:closed', () => handler());
      // A window made by the very menu request misses that "menu:open": ask once for the open toy.
      try {
        Promise.resolve(call<unknown>('menu_current'))
          .then((toyId) => {
            if (typeof toyId === 'string' && toyId !== '') handler(toyId);
          })
          .catch(() => {});
      } catch {
        // Dropped like any other failure of this question.
      }
      return () => {
        endOpen();
        endClosed();
      };
    },
    menuResize: (width, height) => {
      drop('menu_size', { width, height });
    },
    menuClose: () => {
      drop('menu_close');
    },
    menuCustomize: (toyId) => {
      drop('menu_customize', { toyId });
    },
  };
}
