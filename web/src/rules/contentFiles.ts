// One file of a downloadable toy as the catalogue records it: "files/{sha256}.{ext}".
import type { ContentFile } from '../types/bridge.ts';

const digestPattern = /^[0-9a-f]{64}$/;

/** Its digest (lower case only), its path from that digest and the extension, 1 to `limit` bytes. */
export function isContentFile(value: unknown, extension: string, limit: number): value is ContentFile {
  if (typeof value !== 'object' || value === null) return false;
  const { sha256, path, bytes } = value as Record<string, unknown>;
  return (
    typeof sha256 === 'string' &&
    digestPattern.test(sha256) &&
    path === `files/${sha256}.${extension}` &&
    Number.isInteger(bytes) &&
    (bytes as number) >= 1 &&
    (bytes as number) <= limit
  );
}
