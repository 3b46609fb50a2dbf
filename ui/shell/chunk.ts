/**
 * Code in a chunk of its own that the first view does without: fetched once, when asked for; a
 * failed fetch is tried again on the next ask. Once in, a component reads it without waiting.
 */
import { useEffect, useState } from 'react';

export type Chunk<T> = {
  /** The module once it is in, else null. */
  loaded(): T | null;
  load(): Promise<T>;
};

export function chunk<T>(importer: () => Promise<T>): Chunk<T> {
  let loading: Promise<T> | null = null;
  let module: T | null = null;
  return {
    loaded: () => module,
    load() {
      if (!loading) {
        const started = importer();
        loading = started;
        started.then(
          (value) => {
            module = value;
          },
          () => {
            if (loading === started) loading = null;
          },
        );
      }
      return loading;
    },
  };
}

/**
 * The chunk's module while `wanted`, fetching it when it is not in; null until it is. A failed
 * fetch is logged, and fetched again when `attempt` changes (any value, compared by identity).
 */
export function useChunk<T>(part: Chunk<T>, wanted: boolean, attempt: unknown, log: Pick<Console, 'error'> = console): T | null {
  const [module, setModule] = useState<T | null>(part.loaded);
  useEffect(() => {
    if (!wanted || module !== null) return;
    let mounted = true;
    part.load().then(
      (value) => {
        if (mounted) setModule(() => value);
      },
      (failure: unknown) => log.error('A part of the interface could not be loaded.', failure),
    );
    return () => {
      mounted = false;
    };
  }, [part, wanted, attempt, module, log]);
  return module;
}
