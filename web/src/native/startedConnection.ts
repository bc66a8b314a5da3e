// A connection started before any view exists, kept until the first view that uses the same client
// takes it over, so that the page's first render can already show the first snapshot.
import type { TwirloClient, Unsubscribe } from '../types/bridge.ts';
import { ShellConnection } from './ShellConnection.ts';

/** A view's connection and, until the view subscribes, the end of subscriptions made before it. */
export type HeldConnection = { connection: ShellConnection; earlyEnd: Unsubscribe | undefined };

let offered: { client: TwirloClient; held: HeldConnection } | undefined;

/** Starts a connection for the client now; the first view that asks for this client gets it. */
export function startConnectionEarly(client: TwirloClient): void {
  const connection = new ShellConnection(client);
  offered = { client, held: { connection, earlyEnd: connection.start() } };
}

/** The connection started early for this client (once), or a new one that is not started yet. */
export function holdConnection(client: TwirloClient | undefined): HeldConnection {
  if (offered && client !== undefined && offered.client === client) {
    const { held } = offered;
    offered = undefined;
    return held;
  }
  return { connection: new ShellConnection(client), earlyEnd: undefined };
}

/** Subscribes the view: adopts the early subscriptions once, and starts the connection afterwards. */
export function subscribeHeld(held: HeldConnection): Unsubscribe {
  const early = held.earlyEnd;
  held.earlyEnd = undefined;
  return early ?? held.connection.start();
}
