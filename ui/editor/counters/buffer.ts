/**
 * The words written per script and hour, and a running sprint's progress, gathered here for the
 * writing log and the sprint to take. A script's buffer merges additions within one hour and hands
 * them on 1000 ms after the last addition or 5000 ms after the first at the latest.
 */
export const quietMs = 1000;
export const longestWaitMs = 5000;

export interface WordCount {
  /** Project id, "/" and document id. */
  scriptKey: string;
  /** Local day, YYYY-MM-DD. */
  day: string;
  /** Local hour, 0 to 23. */
  hour: number;
  words: number;
}

export interface SprintProgress {
  words: number;
  eighths: number;
}

type Listener = () => void;

const counts: WordCount[] = [];
const sprint: SprintProgress = { words: 0, eighths: 0 };
const listeners = new Set<Listener>();

const tell = () => {
  for (const listener of [...listeners]) listener();
};

function merge(into: WordCount[], count: WordCount): void {
  const same = into.find((entry) => entry.scriptKey === count.scriptKey && entry.day === count.day && entry.hour === count.hour);
  if (same) same.words += count.words;
  else into.push({ ...count });
}

/** Everything handed on so far, in the order it came; the buffer is empty afterwards. */
export function takeWordCounts(): WordCount[] {
  return counts.splice(0).filter((count) => count.words !== 0);
}

export function takeSprintProgress(): SprintProgress {
  const taken = { ...sprint };
  sprint.words = 0;
  sprint.eighths = 0;
  return taken;
}

export function addSprintProgress(words: number, eighths: number): void {
  if (words === 0 && eighths === 0) return;
  sprint.words += words;
  sprint.eighths += eighths;
  tell();
}

/** Called whenever word counts or sprint progress arrive. */
export function onWritingCounts(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const pad = (value: number) => String(value).padStart(2, '0');
const localDay = (time: Date) => `${time.getFullYear()}-${pad(time.getMonth() + 1)}-${pad(time.getDate())}`;

export interface WordBuffer {
  add(words: number): void;
  flush(): void;
  dispose(): void;
}

export function createWordBuffer(scriptKey: string, now: () => Date = () => new Date()): WordBuffer {
  const pending: WordCount[] = [];
  let quiet: ReturnType<typeof setTimeout> | null = null;
  let longest: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;
  const flush = () => {
    if (quiet !== null) clearTimeout(quiet);
    if (longest !== null) clearTimeout(longest);
    quiet = longest = null;
    if (pending.length === 0) return;
    for (const count of pending.splice(0)) merge(counts, count);
    tell();
  };
  return {
    add(words) {
      if (disposed || words === 0) return;
      const time = now();
      merge(pending, { scriptKey, day: localDay(time), hour: time.getHours(), words });
      if (quiet !== null) clearTimeout(quiet);
      quiet = setTimeout(flush, quietMs);
      longest ??= setTimeout(flush, longestWaitMs);
    },
    flush,
    dispose() {
      flush();
      disposed = true;
    },
  };
}
