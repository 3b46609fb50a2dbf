import { lazy, useEffect, useState, type ComponentType } from 'react';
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

/**
 * A component from a chunk for `Suspense`: with the chunk's module already in, it renders without
 * suspending; else it suspends until the module is in. A failed fetch reaches the error boundary.
 */
export function lazyFromChunk<T, P extends object>(part: Chunk<T>, pick: (module: T) => ComponentType<P>) {
  type Loaded = { default: ComponentType<P> };
  return lazy<ComponentType<P>>(() => {
    const module = part.loaded();
    if (!module) return part.load().then((loaded) => ({ default: pick(loaded) }));
    // Settled within the call, so the first render draws the component at once.
    const settled = { then: (resolve: (value: Loaded) => void) => resolve({ default: pick(module) }) };
    return settled as unknown as Promise<Loaded>;
  });
}
