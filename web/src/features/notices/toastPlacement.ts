// Where the toast goes so that it never covers a control that stays put at the bottom of the
// window (the inspector with its main button, the bottom-left notices): centred 24px above the
// bottom edge when that is clear, else moved sideways as little as it takes (squeezed, so its text
// wraps, when the free space is narrower than the toast), else lifted above what is in the way.

export interface Rect {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

export interface ToastPlace {
  /** Distance of the toast's left edge from the window's left edge. */
  readonly left: number;
  /** Distance of the toast's bottom edge from the window's bottom edge. */
  readonly bottom: number;
  /** The widest the toast may be there; narrower than its own width, its text wraps. */
  readonly maxWidth: number;
}

/** The toast's distance from the window's bottom edge and its sides. */
export const toastEdge = 24;
/** The space kept between the toast and what it stays clear of. */
export const toastGap = 12;
/** The narrowest the toast is squeezed to before it rather goes higher. */
export const narrowestToast = 240;

interface Span {
  readonly from: number;
  readonly to: number;
}

// The parts of [from, to] that none of `blocked` covers.
function freeSpans(from: number, to: number, blocked: Span[]): Span[] {
  const spans: Span[] = [];
  let start = from;
  for (const block of [...blocked].sort((a, b) => a.from - b.from)) {
    if (block.from > start) spans.push({ from: start, to: Math.min(block.from, to) });
    start = Math.max(start, block.to);
    if (start >= to) break;
  }
  if (start < to) spans.push({ from: start, to });
  return spans.filter((span) => span.to > span.from);
}

/**
 * The place of a toast of `width` × `height` (its own size, at most 80% of the window wide) in a
 * window of `windowWidth` × `windowHeight`, clear of every rectangle in `avoid` (window
 * coordinates).
 */
export function toastPlacement(
  windowWidth: number,
  windowHeight: number,
  width: number,
  height: number,
  avoid: readonly Rect[],
): ToastPlace {
  const widest = windowWidth * 0.8;
  const wanted = Math.min(width, widest);
  const centre = windowWidth / 2;
  const obstacles = avoid.filter((rect) => rect.right > rect.left && rect.bottom > rect.top);
  // The heights to try, lowest first: the usual one, then just above each obstacle.
  const bottoms = [
    toastEdge,
    ...obstacles.map((rect) => windowHeight - rect.top + toastGap).filter((bottom) => bottom > toastEdge),
  ].sort((a, b) => a - b);

  const placeAt = (bottom: number, narrowest: number): ToastPlace | null => {
    const top = windowHeight - bottom - height;
    const blocked = obstacles
      .filter((rect) => rect.top < windowHeight - bottom && rect.bottom > top)
      .map((rect) => ({ from: rect.left - toastGap, to: rect.right + toastGap }));
    let best: ToastPlace | null = null;
    let bestDistance = Infinity;
    for (const span of freeSpans(toastEdge, windowWidth - toastEdge, blocked)) {
      const room = span.to - span.from;
      if (room < narrowest) continue;
      const shown = Math.min(wanted, room);
      const middle = Math.min(Math.max(centre, span.from + shown / 2), span.to - shown / 2);
      const distance = Math.abs(middle - centre);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = { left: middle - shown / 2, bottom, maxWidth: Math.min(widest, room) };
      }
    }
    return best;
  };

  // The lowest height where it fits, squeezed if need be, rather than higher up at its own width.
  for (const bottom of bottoms) {
    const place = placeAt(bottom, wanted) ?? placeAt(bottom, Math.min(wanted, narrowestToast));
    if (place) return place;
  }
  return { left: centre - wanted / 2, bottom: toastEdge, maxWidth: widest };
}
