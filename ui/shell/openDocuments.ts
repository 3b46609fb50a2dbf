/**
 * Flushes every open document. The documents' registry hands its flush over when it loads, with
 * the first document the interface opens, so the first view does not wait for its code; before
 * that there is nothing to flush.
 */
let flushAll: (() => Promise<void>) | null = null;

export function provideDocumentFlush(flush: () => Promise<void>): void {
  flushAll = flush;
}

export async function flushOpenDocuments(): Promise<void> {
  if (flushAll) await flushAll();
}
