/**
 * The local changes of one shared document that the service has not confirmed yet. While the
 * role may write the document they are only remembered, and forgotten once the service holds
 * everything; when the role may not, they are taken back, and so is every later local change, so
 * that the document holds nothing the service refuses.
 */
import * as Y from 'yjs';

/** Every origin counts: which changes are local is the transaction's own flag. */
class EveryOrigin extends Set<unknown> {
  override has(): boolean {
    return true;
  }
}

export class UnconfirmedChanges {
  private readonly undo: Y.UndoManager;
  private refusing = false;
  private pending = false;
  private heldBack = false;

  constructor(doc: Y.Doc) {
    // Changes applied from an update (the service's, the file's) are not local; the manager's own
    // take-backs are left out too.
    const undo: Y.UndoManager = new Y.UndoManager(doc, {
      trackedOrigins: new EveryOrigin(),
      captureTransaction: (transaction) => transaction.local && transaction.origin !== undo,
    });
    this.undo = undo;
    const refused = () => {
      if (!this.refusing || this.pending) return;
      // Not inside the transaction's own clean-up, where the editor's binding still writes.
      this.pending = true;
      queueMicrotask(() => {
        this.pending = false;
        if (this.refusing) this.takeBack();
      });
    };
    undo.on('stack-item-added', refused);
    undo.on('stack-item-updated', refused);
  }

  /** Whether local changes are taken back, and so must never be sent. */
  get refused(): boolean {
    return this.refusing;
  }

  /** The service holds every change sent so far. */
  confirm(): void {
    if (!this.refusing) this.undo.clear();
  }

  /**
   * Turning refusal on takes back at once what the service has not confirmed. Turning it off
   * answers whether changes were taken back meanwhile: the service lacks them (deleted as they
   * are), and Yjs integrates a client's later changes only after them, so the channel must sync
   * them anew.
   */
  refuse(refusing: boolean): boolean {
    const heldBack = this.heldBack && this.refusing && !refusing;
    this.refusing = refusing;
    if (refusing) this.takeBack();
    else this.heldBack = false;
    return heldBack;
  }

  destroy(): void {
    this.refusing = false;
    this.undo.destroy();
  }

  private takeBack(): void {
    if (this.undo.undoStack.length > 0) this.heldBack = true;
    while (this.undo.undoStack.length > 0) this.undo.undo();
    this.undo.clear();
  }
}

type Range = { clock: number; len: number };

/** Whether the ranges (sorted by clock) cover every clock from `from` up to `to`. */
function covers(ranges: readonly Range[], from: number, to: number): boolean {
  // The first range that ends after `from`.
  let low = 0;
  let high = ranges.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (ranges[middle]!.clock + ranges[middle]!.len <= from) low = middle + 1;
    else high = middle;
  }
  let next = from;
  for (let i = low; i < ranges.length; i += 1) {
    const range = ranges[i]!;
    if (range.clock > next) return false;
    next = Math.max(next, range.clock + range.len);
    if (next >= to) return true;
  }
  return next >= to;
}

/**
 * Whether the document holds a change the service lacks that shows: content the service never got
 * and that still stands, or a deletion of content the service still has. What was taken back
 * (content the service never got, deleted again) shows nowhere and does not count. `service` is
 * the service's state vector and delete set, as its sync messages tell them.
 */
export function holdsUnsent(doc: Y.Doc, service: Y.Snapshot): boolean {
  for (const [client, structs] of doc.store.clients) {
    const known = service.sv.get(client) ?? 0;
    for (let i = structs.length - 1; i >= 0; i -= 1) {
      const struct = structs[i]!;
      if (struct.id.clock + struct.length <= known) break;
      if (struct instanceof Y.Item && !struct.deleted) return true;
    }
  }
  const deleted = Y.createDeleteSetFromStructStore(doc.store);
  for (const [client, ranges] of deleted.clients) {
    const known = service.sv.get(client) ?? 0;
    const theirs = [...(service.ds.clients.get(client) ?? [])].sort((a, b) => a.clock - b.clock);
    for (const range of ranges) {
      const end = Math.min(range.clock + range.len, known);
      if (range.clock < end && !covers(theirs, range.clock, end)) return true;
    }
  }
  return false;
}
