/** The scroll keeping left out while a script opens, and for changes that move nothing on the page. */

type AnchorStyle = { overflowAnchor?: string | undefined };

/**
 * Where the web view lacks scroll anchoring, ProseMirror keeps the scroll position across an
 * update itself: it reads where an element stands before the update and after it, which lays the
 * whole script out again each time. While a script opens there is no position to keep, and the
 * opening's updates (the plugins, the shared content, the first selection) would each lay out the
 * script: until the first frame is drawn the editor's element carries the style property
 * ProseMirror looks for, as if the browser anchored. Returns what lets go of it early.
 */
export function skipScrollKeepingWhileOpening(dom: HTMLElement, untilLetGo = false): () => void {
  const style = dom.style as unknown as AnchorStyle;
  if (style.overflowAnchor != null) return () => {};
  style.overflowAnchor = 'none';
  // An opening in slices lets go when its last slice stands.
  let frame = untilLetGo
    ? 0
    : requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => (style.overflowAnchor = undefined));
      });
  return () => {
    cancelAnimationFrame(frame);
    style.overflowAnchor = undefined;
  };
}

/**
 * Runs `change` (a dispatch) without ProseMirror's scroll keeping where the web view lacks scroll
 * anchoring: for changes that move nothing on the page, whose keeping would only lay the script out
 * to read where it stands.
 */
export function withoutScrollKeeping(dom: HTMLElement, change: () => void): void {
  const style = dom.style as unknown as AnchorStyle;
  if (style.overflowAnchor != null) return change();
  style.overflowAnchor = 'none';
  try {
    change();
  } finally {
    style.overflowAnchor = undefined;
  }
}
