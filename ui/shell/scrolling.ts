/** The nearest ancestor of `element` that scrolls vertically, by its style. */
export function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return at;
  }
  return null;
}

const userInput = ['wheel', 'pointerdown', 'keydown', 'touchstart'] as const;

/**
 * Holds a place on the frames that follow: `step` puts it back and says whether it had to move it,
 * found it standing, or can no longer keep it. The hold ends when it stood on ten frames in a row,
 * after `limitMs`, when the place is gone, or when the user scrolls, clicks or types on `canvas`
 * (the place is theirs then). Returns the release; `onRelease` hears it however the hold ends.
 */
export function holdOnFrames(canvas: HTMLElement, step: () => 'moved' | 'still' | 'gone', limitMs: number, onRelease?: () => void): () => void {
  const started = performance.now();
  let still = 0;
  let frame = 0;
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    cancelAnimationFrame(frame);
    for (const type of userInput) canvas.removeEventListener(type, release, true);
    onRelease?.();
  };
  const next = () => {
    const seen = step();
    if (seen === 'gone') return release();
    still = seen === 'still' ? still + 1 : 0;
    if (still >= 10 || performance.now() - started > limitMs) release();
    else frame = requestAnimationFrame(next);
  };
  for (const type of userInput) canvas.addEventListener(type, release, { capture: true, passive: true });
  frame = requestAnimationFrame(next);
  return release;
}
