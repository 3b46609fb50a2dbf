/**
 * An in-memory stand-in for the `ydoc_*` commands, for tests: a stored state, a log of updates
 * with sequence numbers, and a queue of failures to hand out per operation.
 */
import * as Y from 'yjs';
import { StorageError, type StorageErrorCode } from '../shell/errors';
import type { YDocBytes } from '../shell/storageAdapter';
import type { YStorage } from './yDocPersistence';

type Stored = { state: Uint8Array | null; updates: { seq: number; update: Uint8Array }[]; lastSeq: number };
type Operation = 'load' | 'loadMany' | 'append' | 'compact';

export class MemoryYStorage implements YStorage {
  readonly docs = new Map<string, Stored>();
  readonly calls: { op: Operation; docName: string; throughSeq?: number }[] = [];
  private readonly failures: Record<Operation, { code: StorageErrorCode; message: string | undefined }[]> = { load: [], loadMany: [], append: [], compact: [] };
  /** When set, every operation waits for it first. */
  gate: Promise<void> | null = null;

  /** `message`: what the failure says, by default "<op> refused". */
  failNext(op: Operation, code: StorageErrorCode, times = 1, message?: string): void {
    for (let i = 0; i < times; i += 1) this.failures[op].push({ code, message });
  }

  stored(projectId: string, docName: string): Stored {
    const key = `${projectId}/${docName}`;
    let doc = this.docs.get(key);
    if (!doc) {
      doc = { state: null, updates: [], lastSeq: 0 };
      this.docs.set(key, doc);
    }
    return doc;
  }

  /** What is stored of a document (state, then log), read back into a fresh Y.Doc. */
  readBack(projectId: string, docName: string): Y.Doc {
    const stored = this.stored(projectId, docName);
    const doc = new Y.Doc();
    if (stored.state) Y.applyUpdate(doc, stored.state);
    for (const { update } of stored.updates) Y.applyUpdate(doc, update);
    return doc;
  }

  private async enter(op: Operation, docName: string, throughSeq?: number): Promise<void> {
    this.calls.push({ op, docName, ...(throughSeq === undefined ? {} : { throughSeq }) });
    if (this.gate) await this.gate;
    const failure = this.failures[op].shift();
    if (failure) throw new StorageError(failure.code, failure.message ?? `${op} refused`);
  }

  async loadYDoc(projectId: string, docName: string): Promise<YDocBytes> {
    await this.enter('load', docName);
    return this.bytesOf(projectId, docName);
  }

  /** One call for all the names (recorded joined by ","), answered as `loadYDoc` answers each. */
  async loadYDocs(projectId: string, docNames: string[]): Promise<YDocBytes[]> {
    await this.enter('loadMany', docNames.join(','));
    return docNames.map((docName) => this.bytesOf(projectId, docName));
  }

  private bytesOf(projectId: string, docName: string): YDocBytes {
    const doc = this.stored(projectId, docName);
    return { state: doc.state, updates: doc.updates.map((entry) => entry.update), lastSeq: doc.lastSeq };
  }

  async appendYUpdate(projectId: string, docName: string, update: Uint8Array): Promise<number> {
    await this.enter('append', docName);
    // As the back end: the log takes an update of at most 16 MiB.
    if (update.length > 16 * 1024 * 1024) throw new StorageError('invalid_input', 'Das Update ist zu groß (höchstens 16 MB).');
    const doc = this.stored(projectId, docName);
    doc.lastSeq += 1;
    doc.updates.push({ seq: doc.lastSeq, update });
    return doc.lastSeq;
  }

  async compactYDoc(projectId: string, docName: string, state: Uint8Array, throughSeq: number): Promise<void> {
    await this.enter('compact', docName, throughSeq);
    const doc = this.stored(projectId, docName);
    doc.state = state;
    doc.updates = doc.updates.filter((entry) => entry.seq > throughSeq);
  }
}
