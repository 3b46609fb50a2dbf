/**
 * Code in a chunk of its own that the first view does without: fetched once, when asked for; a
 * failed fetch is tried again on the next ask. Once in, a component reads it without waiting.
 * No React here: the entry uses it and stays small.
 */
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
