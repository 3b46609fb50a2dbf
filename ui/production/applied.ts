import * as Y from 'yjs';

/** What a transaction has written so far: the local client's clock and the items it deleted. */
function writtenBy(tr: Y.Transaction): number {
  let deleted = 0;
  for (const items of tr.deleteSet.clients.values()) for (const item of items) deleted += item.len;
  return Y.getState(tr.doc.store, tr.doc.clientID) + deleted;
}

/**
 * Runs `write` in a transaction of `doc` (inside the caller's when one is open) and answers
 * whether it changed the document: false when it wrote and deleted nothing.
 */
export function applied(doc: Y.Doc, write: () => void, origin?: unknown): boolean {
  let changed = false;
  doc.transact((tr) => {
    const before = writtenBy(tr);
    write();
    changed = writtenBy(tr) !== before;
  }, origin);
  return changed;
}
