// A picture kept with a look or a design: absent, or a PNG or WebP data URL of bounded length.
export const longestLookImage = 270_000;

const lookImagePattern =
  /^data:image\/(?:png;base64,iVBORw0KGgo|webp;base64,UklG)[A-Za-z0-9+/]*={0,2}$/;

export function isLookImage(value: unknown): boolean {
  if (value === undefined) return true;
  return typeof value === 'string' && value.length <= longestLookImage && lookImagePattern.test(value);
}
