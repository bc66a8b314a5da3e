// Keeps Tab and Shift+Tab inside a modal element: past its last control the focus goes back to
// its first, and before its first to its last.

const focusable = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The controls inside `container` that Tab reaches, in document order. */
export function tabbableWithin(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(focusable)].filter(
    (element) => element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
}

/**
 * Handles a Tab keydown inside `container`: moves the focus round to the other end when it would
 * leave, and says whether it did (the caller then stops the browser's own move).
 */
export function cycleFocus(container: HTMLElement, backwards: boolean): boolean {
  const controls = tabbableWithin(container);
  const active = document.activeElement;
  if (controls.length === 0) {
    container.focus();
    return true;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const outside = !(active instanceof HTMLElement) || !container.contains(active) || active === container;
  if (backwards && (outside || active === first)) {
    last.focus();
    return true;
  }
  if (!backwards && (outside || active === last)) {
    first.focus();
    return true;
  }
  return false;
}
