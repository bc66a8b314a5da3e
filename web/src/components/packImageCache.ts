// The page-wide caches behind PackImage, keyed by the whole "pack:" reference. They live as long
// as the page and only grow: the references are bounded by the images the toy library lists.

const prefix = 'pack:';

/** Reference to the one outstanding or settled request for it; failed ones are removed. */
const pendingRequests = new Map<string, Promise<string>>();
/** Reference to its data URL; only successes enter, and none leaves. */
const resolvedImages = new Map<string, string>();

export const isPackReference = (source: unknown): source is string =>
  typeof source === 'string' && source.startsWith(prefix);

/** The data URL already known for a reference, or the empty text. */
export const knownPackImage = (reference: string): string => resolvedImages.get(reference) ?? '';

// Asks the native side for the image file; a null answer and a failed call both give "".
function askNative(name: string): Promise<string> {
  try {
    const client = window.twirlo;
    if (!client) return Promise.resolve('');
    return Promise.resolve(client.packImage(name)).then(
      (answer) => (typeof answer === 'string' ? answer : ''),
      () => '',
    );
  } catch {
    return Promise.resolve('');
  }
}

/**
 * The data URL of a "pack:" reference, or "" when the toy library holds no verified image of that
 * name. Every caller asking while a request is outstanding shares it; after a success no request
 * is made again; after an empty answer the next caller asks anew.
 */
export function requestPackImage(reference: string): Promise<string> {
  const outstanding = pendingRequests.get(reference);
  if (outstanding) return outstanding;
  const request = askNative(reference.slice(prefix.length)).then((address) => {
    if (address) resolvedImages.set(reference, address);
    else if (pendingRequests.get(reference) === request) pendingRequests.delete(reference);
    return address;
  });
  pendingRequests.set(reference, request);
  return request;
}
