// Runs `work` once the page is idle (after the current frames are drawn), and gives the function
// that cancels it. Where the browser has no idle callbacks it runs after a short timer.
export function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(() => work(), { timeout: 1000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(work, 50);
  return () => window.clearTimeout(handle);
}
