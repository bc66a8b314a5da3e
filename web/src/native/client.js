// The page's one gateway to the native side: a thin method per application command or event
// subscription, built on the bridge global that the desktop application injects into its windows.
//
// The bridge gives:
//   invoke(command, args) -> Promise (resolves with the JSON answer, rejects with the error text)
//   listen(event, handler) -> Promise<id> (handler gets the event's JSON payload)
//   unlisten(event, id) -> Promise<void>

export const BRIDGE_GLOBAL = '__TUMBLORA_BRIDGE__';

export function findBridge(win) {
  const bridge = win?.[BRIDGE_GLOBAL];
  return bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function'
    ? bridge
    : undefined;
}

export function createClient(bridge) {
  const call = (command, args) => bridge.invoke(command, args ?? {});

  // Starts the call and forgets it: neither its answer nor its failure reaches anyone.
  const drop = (command, args) => {
    try {
      Promise.resolve(call(command, args)).catch(() => {});
    } catch {
      // A bridge that throws instead of rejecting is ignored the same way.
    }
  };

  // Listens at once and hands back, synchronously, a function that ends the subscription once the
  // listen has been answered. A refused listen or a failing unlisten is never reported.
  const listenPayload = (event, handler) => {
    let registration;
    try {
      registration = Promise.resolve(bridge.listen(event, (payload) => handler(payload)));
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
    snapshot: () => call('engine_snapshot'),
    subscribe: (handler) => listenPayload('engine:snapshot', handler),
    command: (command) => call('engine_command', { command }),
    restart: () => call('engine_restart'),
    thumbnails: () => call('engine_thumbnails'),
    subscribeThumbnails: (handler) => listenPayload('engine:thumbnail', handler),
    downloadToy: (id) => call('content_download', { id }),
    cancelDownload: (id) => call('content_cancel', { id }),
    deleteDownload: (id) => call('content_remove', { id }),
    packImage: (name) => call('content_image', { name }),
    refreshCatalog: () => call('content_refresh'),
    designs: () => call('designs_list'),
    subscribeDesigns: (handler) => listenPayload('designs:changed', handler),
    saveDesign: (toyId, name) => call('designs_save', { toyId, name }),
    updateDesign: (id, toyId, scale) => call('designs_update', { id, toyId, scale }),
    deleteDesign: (id) => call('designs_delete', { id }),
    setTelemetry: (consent) => call('telemetry_consent', { consent }),
    copyDiagnostics: () => call('app_copy_diagnostics'),
    openLogs: () => call('app_open_logs'),
    sendSupport: (email, message) => call('app_send_support', { email, message }),
    welcomed: () => {
      drop('app_welcomed');
    },
    setLaunchAtLogin: (enabled) => call('app_launch_at_login', { enabled }),
    checkForUpdates: () => call('update_check'),
    installUpdate: () => call('update_install'),
    subscribeMenu: (handler) => {
      const endOpen = listenPayload('menu:open', (payload) => handler(payload?.toyId));
      const endClosed = listenPayload('menu:closed', () => handler());
      // A window made by the very menu request misses that "menu:open": ask once for the open toy.
      try {
        Promise.resolve(call('menu_current'))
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
