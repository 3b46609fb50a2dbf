/**
 * A value whose first change is drawn in a task of its own after the page's next frame: for a
 * part whose first drawing costs much (a long list drawn at once, every scene read) and would
 * otherwise be put on the page in the same task as everything that draws with it.
 */
import { startTransition, useEffect, useState } from 'react';
import { nextTask } from './nextTask';

/** How long a page that draws no frames (hidden) waits instead (ms). */
const unframedMs = 500;

/**
 * Runs `run` in a task after the page's next frame (a message, not a timer: a timer due now would
 * run in the same turn as the frame); a page that draws no frames (hidden) runs it after
 * `unframed` ms. Answers a function that cancels it.
 */
export function afterFrame(run: () => void, unframed = unframedMs): () => void {
  let settled = false;
  const once = () => {
    if (settled) return;
    cancel();
    run();
  };
  const frame = requestAnimationFrame(() => void nextTask().then(once));
  const fallback = setTimeout(once, unframed);
  function cancel() {
    settled = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
  }
  return cancel;
}

/**
 * `initial` until a task after the frame that follows `value`'s first change from it, then
 * `value` in a render React may slice; later changes pass at once. A change back to `initial`
 * makes the next change wait again.
 */
export function useAfterFrame<T>(value: T, initial: T): T {
  const [passed, setPassed] = useState(false);
  const changed = value !== initial;
  if (!changed && passed) setPassed(false);
  useEffect(() => {
    if (!changed || passed) return;
    return afterFrame(() => startTransition(() => setPassed(true)));
  }, [changed, passed]);
  return changed && passed ? value : initial;
}
