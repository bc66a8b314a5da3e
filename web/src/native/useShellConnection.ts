import { useEffect, useState, useSyncExternalStore } from 'react';
import type { TwirloClient } from '../types/bridge.ts';
import type { ShellView } from './ShellConnection.ts';
import { holdConnection, subscribeHeld } from './startedConnection.ts';

// One connection per mounted root view: subscribed when the view mounts (or, for the page's root
// view, already while the page loaded), ended when it unmounts.
export function useShellConnection(
  client: TwirloClient | undefined = globalThis.window?.twirlo,
): ShellView {
  const [held] = useState(() => holdConnection(client));
  useEffect(() => subscribeHeld(held), [held]);
  return useSyncExternalStore(held.connection.listen, held.connection.view);
}
