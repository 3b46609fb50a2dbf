/** Resolves in a later task of the page, after what is queued now (a message, not a timer). */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export interface TaskRuns {
  /** Waits for the next task (`nextTask` unless told). */
  between?: () => Promise<void>;
  /** What one task aims to take (ms). */
  taskMs?: number;
  /** Asked before each further task; once true the runs end with null. */
  cancelled?: () => boolean;
}

/**
 * Runs `batch` from 0 in steps of `size` until `count`, as many batches to a task as fit in about
 * `taskMs`: true when all ran, false as soon as a batch answers false, null once cancelled.
 */
export async function inTasks(count: number, size: number, batch: (from: number) => boolean, runs: TaskRuns = {}): Promise<boolean | null> {
  const { between = nextTask, taskMs = 20, cancelled = () => false } = runs;
  let next = 0;
  while (next < count) {
    const started = performance.now();
    do {
      if (!batch(next)) return false;
      next += size;
    } while (next < count && performance.now() - started < taskMs);
    if (next < count) {
      await between();
      if (cancelled()) return null;
    }
  }
  return true;
}
