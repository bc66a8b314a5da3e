import type { TwirloClient } from '../../types/bridge.ts';

// Starts one call on the client object and follows it no further: its effect comes back through
// the snapshot, and a failure (or a page opened outside the application) is not reported.
export function startCall(use: (client: TwirloClient) => Promise<unknown>): void {
  try {
    const client = globalThis.window?.twirlo;
    if (client) Promise.resolve(use(client)).catch(() => {});
  } catch {
    // Not reported either.
  }
}

const notSent = "Couldn't send. Try again later.";

export type SupportOutcome = { readonly sent: true } | { readonly sent: false; readonly error: string };

/**
 * Sends the support message as typed (the native side trims it). A refusal carries the native
 * side's own text, or a fixed sentence when the failure has none.
 */
export async function sendSupportMessage(email: string, message: string): Promise<SupportOutcome> {
  try {
    const client = globalThis.window?.twirlo;
    if (!client) return { sent: false, error: notSent };
    await client.sendSupport(email, message);
    return { sent: true };
  } catch (failure) {
    return { sent: false, error: typeof failure === 'string' && failure !== '' ? failure : notSent };
  }
}
