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
