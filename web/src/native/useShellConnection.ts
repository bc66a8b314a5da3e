import { useEffect, useState, useSyncExternalStore } from 'react';
import type { TwirloClient } from '../types/bridge.ts';
import { ShellConnection, type ShellView } from './ShellConnection.ts';

// One connection per mounted root view: subscribed when the view mounts, ended when it unmounts.
export function useShellConnection(
  client: TwirloClient | undefined = globalThis.window?.twirlo,
): ShellView {
  const [connection] = useState(() => new ShellConnection(client));
  useEffect(() => connection.start(), [connection]);
  return useSyncExternalStore(connection.listen, connection.view);
}
