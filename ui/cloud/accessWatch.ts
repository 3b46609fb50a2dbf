/**
 * Asks the service again and again whether a project that refused this account lets it in
 * again: first after a second, then less often up to every five seconds, and at once whenever the
 * window gets the focus. The first answer that grants access ends the watch. Single-threaded (UI
 * loop); one question at a time.
 */

export const accessFirstAskMs = 1000;
export const accessAskFactor = 1.5;
export const accessMostAskMs = 5000;

export type AccessWatchOptions<T> = {
  /** What the service grants now, or null while it grants nothing; a failure counts as nothing. */
  ask: () => Promise<T | null>;
  onAccess: (granted: T) => void;
  /** Where the focus is heard; the window unless a test hands in another. */
  focusTarget?: EventTarget | null;
};

/** Starts the watch; the answer stops it. */
export function watchAccess<T>({ ask, onAccess, focusTarget = globalThis.window ?? null }: AccessWatchOptions<T>): () => void {
  let ended = false;
  let asking = false;
  let delay = accessFirstAskMs;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const wait = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(question, delay);
    delay = Math.min(accessMostAskMs, delay * accessAskFactor);
  };
  const answered = (granted: T | null) => {
    asking = false;
    if (ended) return;
    if (granted === null) return wait();
    stop();
    onAccess(granted);
  };
  function question() {
    timer = null;
    if (ended || asking) return;
    asking = true;
    ask().then(answered, () => answered(null));
  }
  const onFocus = () => {
    if (timer !== null) clearTimeout(timer);
    question();
  };
  function stop() {
    ended = true;
    if (timer !== null) clearTimeout(timer);
    focusTarget?.removeEventListener('focus', onFocus);
  }

  focusTarget?.addEventListener('focus', onFocus);
  wait();
  return stop;
}
