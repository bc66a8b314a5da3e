import { useEffect, useState, type ImgHTMLAttributes } from 'react';
import { isPackReference, knownPackImage, requestPackImage } from './packImageCache.ts';

export interface PackImageProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, 'src'> {
  /** A "pack:" reference, a page image address, a data URL, or empty. */
  src?: string | null;
}

// What an element shows for a source right away: a page address or data URL as it is, a known
// pack image, else (for a new "pack:" source) what it showed before.
function addressAtOnce(source: PackImageProps['src'], previous: string): string {
  if (!isPackReference(source)) return source ?? '';
  return knownPackImage(source) || previous;
}

/** An image element for any picture of the page, fetching images of downloaded toys by reference. */
export function PackImage({ src, ...imageAttributes }: PackImageProps) {
  const [address, setAddress] = useState(() => addressAtOnce(src, ''));
  const [shownSource, setShownSource] = useState(src);

  let current = address;
  if (src !== shownSource) {
    current = addressAtOnce(src, address);
    setShownSource(src);
    setAddress(current);
  }

  useEffect(() => {
    if (!isPackReference(src)) return undefined;
    let stillShown = true;
    void requestPackImage(src).then((resolved) => {
      if (stillShown) setAddress(resolved);
    });
    return () => {
      stillShown = false;
    };
  }, [src]);

  return current ? <img {...imageAttributes} src={current} /> : null;
}
