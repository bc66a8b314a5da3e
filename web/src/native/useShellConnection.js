import { useEffect, useState, useSyncExternalStore } from 'react';
import { ShellConnection } from './ShellConnection.js';

// One connection per mounted root view: subscribed when the view mounts, ended when it unmounts.
export function useShellConnection(client = globalThis.window?.twirlo) {
  const [connection] = useState(() => new ShellConnection(client));
  useEffect(() => connection.start(), [connection]);
  return useSyncExternalStore(connection.listen, connection.view);
}
