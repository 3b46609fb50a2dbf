import { useEffect, useState } from 'react';
import type { Chunk } from './chunk';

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
