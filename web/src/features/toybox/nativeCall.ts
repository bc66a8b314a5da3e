import type { TwirloClient } from '../../types/bridge.ts';

// Runs one call on the client object; outside the application, or when the call throws, the
// promise rejects like a failed call.
export function nativeCall<T>(use: (client: TwirloClient) => Promise<T>): Promise<T> {
  try {
    const client = globalThis.window?.twirlo;
    if (!client) return Promise.reject(new Error('The native client object is missing.'));
    return Promise.resolve(use(client));
  } catch (error) {
    return Promise.reject(error);
  }
}

export const isOk = (reply: unknown): boolean =>
  reply !== null && typeof reply === 'object' && (reply as { ok?: unknown }).ok === true;
