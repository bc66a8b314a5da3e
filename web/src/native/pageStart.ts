// The page script's first work, evaluated before React and the views: installs the native client
// object and starts the root view's connection, so the first snapshot is requested while the rest
// of the script still loads.
import { createClient, findBridge } from './client.ts';
import { startConnectionEarly } from './startedConnection.ts';

const bridge = findBridge(window);
if (bridge) {
  window.twirlo = createClient(bridge);
  startConnectionEarly(window.twirlo);
}
