/**
 * Keeps one Y.Doc stored in the project file through the storage adapter's `ydoc_*` operations:
 * each local change is queued, merged with the others and appended as one update when the
 * scheduler saves; after `compactAfter` stored updates the log is folded into one state.
 * Everything applied from storage carries `storageOrigin` and is never stored again.
 *
 * A refused compaction never stops appending and leaves nothing unsaved: the updates before it
 * are stored, and the failure's code shows in the save status. A transient refusal is tried
 * again with the next save; after a final one the document is not compacted again.
 * Single-threaded (UI loop); one save runs at a time.
 */
import * as Y from 'yjs';
import { isTransientStorageError, StorageError } from '../shell/errors';
import type { StorageAdapter } from '../shell/storageAdapter';
import { SaveScheduler, type SaveStatus } from './saveScheduler';

/** The transaction origin of everything this module applies to a Y.Doc itself. */
export const storageOrigin: unique symbol = Symbol('ydoc-storage');

export type YStorage = Pick<StorageAdapter, 'loadYDoc' | 'appendYUpdate' | 'compactYDoc'>;

const largeUpdateBytes = 1 << 20;
/** The largest update the back end takes into the log; a larger one goes in with the state. */
export const updateLimitBytes = 16 * 1024 * 1024;

export type YDocPersistenceOptions = {
  storage: YStorage;
  projectId: string;
  docName: string;
  onStatus?: (status: SaveStatus) => void;
  idleDelayMs?: number;
  maxDelayMs?: number;
  compactAfter?: number;
};

/** A compaction that the back end refused; the appends before it did reach the log. */
export class CompactionError extends Error {
  override readonly name = 'CompactionError';
  readonly code: string;
  constructor(readonly failure: unknown) {
    super(failure instanceof Error ? failure.message : String(failure));
    const code = typeof failure === 'object' && failure !== null && 'code' in failure ? (failure as { code: unknown }).code : null;
    this.code = typeof code === 'string' ? code : 'unknown';
  }
}

/** Why a document whose stored state was damaged saves nothing yet. */
export const damagedRefusal = 'Der gespeicherte Stand ist beschädigt und wird nicht überschrieben, bevor er beiseitegelegt ist.';

/** What of a stored document did not decode: its state, and how many rows of its log. */
export type YDocDamage = { state: boolean; updates: number };

/** Applies each stored part that decodes whole, in order, and counts the others. */
function applyWholeParts(doc: Y.Doc, state: Uint8Array | null, updates: readonly Uint8Array[]): YDocDamage {
  const whole = (part: Uint8Array): boolean => {
    try {
      // Decoding reads the whole part before anything of it is applied.
      Y.decodeUpdate(part);
      Y.applyUpdate(doc, part, storageOrigin);
      return true;
    } catch {
      return false;
    }
  };
  const damage: YDocDamage = { state: false, updates: 0 };
  Y.transact(
    doc,
    () => {
      if (state !== null && !whole(state)) damage.state = true;
      for (const update of updates) if (!whole(update)) damage.updates += 1;
    },
    storageOrigin,
  );
  return damage;
}

export type OriginFilter = (origin: unknown) => boolean;

export class YDocPersistence {
  private lastSeq: number;
  private updatesSinceCompaction: number;
  private queue: Uint8Array[] = [];
  private stopped = false;
  private closing: Promise<void> | null = null;
  private filter: OriginFilter | null = null;
  private refusedUpdate = false;
  private compactionRefused = false;
  private readonly scheduler: SaveScheduler;
  private readonly compactAfter: number;
  private readonly onUpdate = (update: Uint8Array, origin: unknown) => {
    if (origin === storageOrigin || this.stopped) return;
    if (this.filter && !this.filter(origin)) {
      this.refusedUpdate = true;
      return;
    }
    this.queue.push(update);
    this.scheduler.markDirty();
  };

  /**
   * Loads what is stored into `doc`. A part that does not decode (a damaged state, a bad row in
   * the log) is left out and counted in `damage`; as it may have gone into `doc` half-way, the
   * whole parts then go into a new document, answered as `doc`, and `doc` is destroyed.
   */
  static async attach(doc: Y.Doc, options: YDocPersistenceOptions): Promise<{ persistence: YDocPersistence; isNew: boolean; doc: Y.Doc; damage: YDocDamage | null }> {
    const stored = await options.storage.loadYDoc(options.projectId, options.docName);
    let target = doc;
    let damage: YDocDamage | null = null;
    try {
      Y.transact(
        doc,
        () => {
          if (stored.state) Y.applyUpdate(doc, stored.state, storageOrigin);
          for (const update of stored.updates) Y.applyUpdate(doc, update, storageOrigin);
        },
        storageOrigin,
      );
    } catch {
      doc.destroy();
      target = new Y.Doc();
      damage = applyWholeParts(target, stored.state, stored.updates);
      console.warn(`The stored state of ${options.docName} is damaged: ${damage.state ? 'its state' : 'no state'}, ${damage.updates} of ${stored.updates.length} updates left out.`);
    }
    const persistence = new YDocPersistence(target, options, stored.lastSeq, stored.updates.length, damage !== null);
    return { persistence, isNew: stored.state === null && stored.updates.length === 0, doc: target, damage };
  }

  private constructor(
    readonly doc: Y.Doc,
    private readonly options: YDocPersistenceOptions,
    lastSeq: number,
    loadedUpdates: number,
    private damaged = false,
  ) {
    this.lastSeq = lastSeq;
    this.updatesSinceCompaction = loadedUpdates;
    this.compactAfter = options.compactAfter ?? 100;
    this.scheduler = new SaveScheduler({
      save: () => this.save(),
      onStatus: options.onStatus,
      isRetryable: isTransientStorageError,
      isStored: (failure) => failure instanceof CompactionError,
      idleDelayMs: options.idleDelayMs ?? 300,
      maxDelayMs: options.maxDelayMs ?? 2000,
    });
    doc.on('update', this.onUpdate);
  }

  get status(): SaveStatus {
    return this.scheduler.status;
  }

  get hasUnsavedChanges(): boolean {
    return this.queue.length > 0 || this.scheduler.hasUnsavedChanges;
  }

  acceptOnly(filter: OriginFilter | null): void {
    if (filter === null && this.refusedUpdate && !this.stopped) {
      // The refused changes stay in the document, and each later change of its client builds on
      // them: Yjs integrates a client's changes only in order, so stored without them every later
      // one would be kept but never load. The document goes into the log whole.
      this.refusedUpdate = false;
      this.queue.push(Y.encodeStateAsUpdate(this.doc));
      this.scheduler.markDirty();
    }
    this.filter = filter;
  }

  /**
   * Fills a new document (not queued) and writes it directly as the first state; when that write
   * fails for a while, the filled document is queued instead and reading it needs no write. When the
   * document held nothing before and the fill was one transaction, that transaction's update is
   * the whole state, so it is stored as it is instead of encoding the document once more.
   */
  async initialize(fill: (doc: Y.Doc) => void): Promise<void> {
    const { store } = this.doc;
    const empty = store.clients.size === 0 && store.pendingStructs === null && store.pendingDs === null;
    const updates: Uint8Array[] = [];
    const take = (update: Uint8Array) => updates.push(update);
    this.doc.on('update', take);
    try {
      Y.transact(this.doc, () => fill(this.doc), storageOrigin);
    } finally {
      this.doc.off('update', take);
    }
    const whole = empty && updates.length <= 1 && store.pendingStructs === null && store.pendingDs === null;
    try {
      await this.compact(whole ? (updates[0] ?? Y.encodeStateAsUpdate(this.doc)) : undefined);
    } catch (failure) {
      if (!isTransientStorageError(failure)) throw failure;
      // The document stands in memory all the same (a full disk refused it): it is stored as
      // the first update once a save gets through, and the save status tells the failure.
      this.queue.push(whole ? (updates[0] ?? Y.encodeStateAsUpdate(this.doc)) : Y.encodeStateAsUpdate(this.doc));
      this.scheduler.markDirty();
    }
  }

  flush(): Promise<void> {
    return this.scheduler.flush();
  }

  /**
   * Writes the document's state anew over what is stored, the whole log included: after a load
   * that left damaged parts out, nothing of them stays. Until then such a document writes
   * nothing (a save with changes fails for good, a close drops them), so that the damaged bytes
   * stay as they are until whoever opened it has kept them aside.
   */
  async rewrite(): Promise<void> {
    this.damaged = false;
    await this.flush();
    await this.compact();
  }

  close(): Promise<void> {
    this.closing ??= (async () => {
      // What was left out of a damaged document is not written over by a close: see `rewrite`.
      if (this.damaged) {
        this.halt();
        return;
      }
      try {
        await this.flush();
        if (this.updatesSinceCompaction > 0 && !this.compactionRefused) await this.compact();
      } catch (failure) {
        // Not closed: the document keeps listening and retrying; a later close tries again.
        this.closing = null;
        throw failure;
      }
      this.halt();
    })();
    return this.closing;
  }

  /** Stops without saving; unsaved updates are dropped. */
  stop(): void {
    this.closing = Promise.resolve();
    this.halt();
  }

  private halt(): void {
    this.stopped = true;
    this.doc.off('update', this.onUpdate);
    this.scheduler.dispose();
  }

  private async save(): Promise<void> {
    if (this.damaged) {
      if (this.queue.length > 0) throw new StorageError('invalid_input', damagedRefusal);
      return;
    }
    if (this.queue.length > 0) {
      const taken = this.queue;
      this.queue = [];
      const update = taken.length === 1 ? taken[0]! : Y.mergeUpdates(taken);
      try {
        // A large update (a peer's huge text) is merged in one task and sent in the next, so that neither blocks the page long.
        if (update.length > largeUpdateBytes) await new Promise((resolve) => setTimeout(resolve, 0));
        if (update.length > updateLimitBytes) {
          // The log refuses it (a peer's text of many megabytes): stored with the whole state.
          await this.compactWith(update);
          return;
        }
        this.lastSeq = await this.options.storage.appendYUpdate(this.options.projectId, this.options.docName, update);
      } catch (failure) {
        this.queue.unshift(update);
        throw failure;
      }
      this.updatesSinceCompaction += 1;
    }
    if (this.updatesSinceCompaction >= this.compactAfter && !this.compactionRefused) {
      try {
        await this.compact();
      } catch (failure) {
        if (!isTransientStorageError(failure)) this.compactionRefused = true;
        throw new CompactionError(failure);
      }
    }
  }

  /** Compacts what is stored together with `update`, which is not in the log. */
  private async compactWith(update: Uint8Array): Promise<void> {
    // The document holds the update, and without refused changes it is what is to be stored.
    if (!this.refusedUpdate) return this.compact();
    const { storage, projectId, docName } = this.options;
    const stored = await storage.loadYDoc(projectId, docName);
    const merged = Y.mergeUpdates([...(stored.state ? [stored.state] : []), ...stored.updates, update]);
    await storage.compactYDoc(projectId, docName, merged, stored.lastSeq);
    this.lastSeq = Math.max(this.lastSeq, stored.lastSeq);
    this.updatesSinceCompaction = 0;
  }

  /** `state`, when given, is the document's whole state already encoded. */
  private async compact(state?: Uint8Array): Promise<void> {
    const { storage, projectId, docName } = this.options;
    if (this.refusedUpdate) {
      // The in-memory document holds changes that must not be stored: fold what is stored.
      const stored = await storage.loadYDoc(projectId, docName);
      const parts = [...(stored.state ? [stored.state] : []), ...stored.updates];
      const merged = parts.length > 0 ? Y.mergeUpdates(parts) : Y.encodeStateAsUpdate(new Y.Doc());
      await storage.compactYDoc(projectId, docName, merged, stored.lastSeq);
      this.lastSeq = Math.max(this.lastSeq, stored.lastSeq);
    } else {
      await storage.compactYDoc(projectId, docName, state ?? Y.encodeStateAsUpdate(this.doc), this.lastSeq);
    }
    this.updatesSinceCompaction = 0;
  }
}
