/**
 * A channel that brings a stored document in step without loading it into a Y.Doc: it speaks the
 * provider's sync steps with the document's stored update in place of a document. Its state
 * vector comes from the stored bytes, its answer to the service's first step is the stored bytes'
 * difference, and what the service sends is only compared with them. When the service holds
 * something the file lacks, the channel says so and the caller loads the document instead; the
 * channel never stores anything.
 *
 * Where the back end read the stored state's vector and deletions (its head), the channel starts
 * from those alone: with the service's vector and deletions within them and none of the file's
 * structs beyond the service's, nothing of the bytes is needed; anything else counts as news,
 * and the caller then brings the script in step from its bytes.
 *
 * The provider underneath keeps its authorisation, routing, closing and confirmation counting;
 * only the sync messages are its own. Its own document stays empty.
 */
import { HocuspocusProvider, MessageType, type HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import { messageYjsSyncStep1, messageYjsSyncStep2, messageYjsUpdate } from 'y-protocols/sync';
import type { Awareness } from 'y-protocols/awareness';
import * as Y from 'yjs';
import type { YDocHead } from '../shell/storageAdapter';
import { scanUpdate, type UpdateScan } from './updateScan';

/** An update that holds nothing. */
export const emptyUpdate = new Uint8Array([0, 0]);

/** The stored state and log of a document as one update; null when nothing is stored. */
export function storedUpdate(stored: { state: Uint8Array | null; updates: Uint8Array[] }): Uint8Array | null {
  const parts = [...(stored.state ? [stored.state] : []), ...stored.updates];
  if (parts.length === 0) return null;
  return parts.length === 1 ? parts[0]! : Y.mergeUpdates(parts);
}

export type StoredChannelSettings = {
  /** The channel's name: the project id, "/" and the document name. */
  name: string;
  /** The document's stored update, or its head where the bytes were not loaded. */
  stored: Uint8Array | YDocHead;
  token: () => Promise<string>;
  /** Whether what the file holds and the service lacks is sent; while false nothing is. */
  publishes: () => boolean;
};

/** A sync channel (as the connection's other channels are) that tells of news instead of applying them. */
export interface StoredChannel {
  readonly isSynced: boolean;
  readonly hasUnsyncedChanges: boolean;
  readonly isAuthenticated: boolean;
  readonly authorizedScope: string | undefined;
  readonly awareness: Awareness | null;
  readonly holdsUnsent: boolean;
  /**
   * The script needs its document: the service sent something the stored bytes lack (or
   * something unreadable), or holds the channel read-only where the role may write or where the
   * file holds what the service lacks.
   */
  readonly changed: boolean;
  on(event: 'synced' | 'unsyncedChanges' | 'unsent' | 'authenticated' | 'close' | 'destroy' | 'changed', listener: () => void): unknown;
  on(event: 'authenticationFailed', listener: (data: { reason: string }) => void): unknown;
  attach(): void;
  destroy(): void;
}

/** The scan of an update, or null where only Yjs can read it. */
function scanned(update: Uint8Array): UpdateScan | null {
  try {
    return scanUpdate(update);
  } catch {
    return null;
  }
}

/**
 * What the channel reads of the stored bytes, each worked out once: where the update's structs
 * end and its deletions by one scan that decodes no content, and by Yjs where the scan cannot
 * read them.
 */
export class StoredState {
  /** The state vector, encoded and decoded. */
  readonly vector: Uint8Array;
  private readonly clocks: Map<number, number>;
  private deletionsOnly: Uint8Array | null = null;
  private snapshot: Y.Snapshot | null = null;

  /** The stored update; null for a state known by its head alone. */
  readonly update: Uint8Array | null;

  constructor(stored: Uint8Array | YDocHead) {
    if (!(stored instanceof Uint8Array)) {
      this.update = null;
      this.clocks = stored.vector;
      this.vector = Y.encodeStateVector(stored.vector);
      this.deletionsOnly = stored.deletions;
      return;
    }
    this.update = stored;
    const scan = scanned(stored);
    if (scan) {
      this.clocks = scan.vector;
      this.vector = Y.encodeStateVector(scan.vector);
      this.deletionsOnly = scan.deletions;
    } else {
      this.vector = Y.encodeStateVectorFromUpdate(stored);
      this.clocks = Y.decodeStateVector(this.vector);
    }
  }

  /** What a peer with `remoteVector` lacks; null where that takes the bytes and only the head is known. */
  diff(remoteVector: Uint8Array): Uint8Array | null {
    const remote = Y.decodeStateVector(remoteVector);
    const holdsAll = [...this.clocks].every(([client, clock]) => (remote.get(client) ?? 0) >= clock);
    // The peer holds every struct: what it may lack are deletions.
    if (holdsAll) return this.deletions();
    if (this.update === null) return null;
    // A peer that holds nothing (the service's first sync of a script) lacks the whole update as it is.
    if ([...remote.values()].every((clock) => clock === 0)) return this.update;
    return Y.diffUpdate(this.update, remoteVector);
  }

  /** Whether `update` holds structs or deletions that the stored bytes lack. */
  lacks(update: Uint8Array): boolean {
    const scan = scanned(update);
    if (scan) {
      for (const [client, end] of scan.ends) if (end > (this.clocks.get(client) ?? 0)) return true;
      return scan.deletes && !Y.snapshotContainsUpdate(this.storedSnapshot(), scan.deletions);
    }
    const { to } = Y.parseUpdateMeta(update);
    for (const [client, clock] of to) if (clock > (this.clocks.get(client) ?? 0)) return true;
    return !Y.snapshotContainsUpdate(this.storedSnapshot(), update);
  }

  /** Whether the stored bytes hold structs or deletions beyond a peer's state vector and the deletions of its answer. */
  holdsBeyond(remoteVector: Uint8Array, remoteAnswer: Uint8Array): boolean {
    const remote = Y.decodeStateVector(remoteVector);
    for (const [client, clock] of this.clocks) if ((remote.get(client) ?? 0) < clock) return true;
    const snapshot = Y.createSnapshot(Y.mergeDeleteSets([Y.decodeUpdate(remoteAnswer).ds]), remote);
    return !Y.snapshotContainsUpdate(snapshot, this.deletions());
  }

  /** The stored structs and deletions as a snapshot. */
  private storedSnapshot(): Y.Snapshot {
    this.snapshot ??= Y.createSnapshot(Y.mergeDeleteSets([Y.decodeUpdate(this.deletions()).ds]), this.clocks);
    return this.snapshot;
  }

  /** The stored deletions as an update without structs. */
  private deletions(): Uint8Array {
    // A head always carries its deletions: only a stored update can lack them here.
    this.deletionsOnly ??= Y.diffUpdate(this.update!, this.vector);
    return this.deletionsOnly;
  }
}

/** Whether `update` holds structs or deletions that `stored` lacks. */
export function updateAddsTo(stored: Uint8Array, update: Uint8Array): boolean {
  return new StoredState(stored).lacks(update);
}

export class StoredProvider extends HocuspocusProvider implements StoredChannel {
  changed = false;
  /** Never true for long: a read-only channel's unsent changes send the script the document's road, which counts them. */
  holdsUnsent = false;
  private readonly stored: StoredState;
  private serviceVector: Uint8Array | null = null;
  private readonly publishes: () => boolean;

  constructor(socket: HocuspocusProviderWebsocket, { name, stored, token, publishes }: StoredChannelSettings) {
    super({ websocketProvider: socket, name, token, sessionAwareness: true, awareness: null });
    this.stored = new StoredState(stored);
    this.publishes = publishes;
  }

  /** The first step from the stored state vector; in step once the service confirmed the answer to its own first step. */
  override startSync(): void {
    this.unsyncedChanges = 1;
    this.emit('unsyncedChanges', { number: this.unsyncedChanges });
    this.sendSync(messageYjsSyncStep1, this.stored.vector);
  }

  override authenticatedHandler(scope: string): void {
    super.authenticatedHandler(scope);
    // Held read-only where the role may write (the account's storage is full): the document's road tells of it.
    if (scope === 'readonly' && this.publishes()) this.markChanged();
  }

  override onMessage(event: MessageEvent): void {
    let step: number;
    let payload: Uint8Array;
    try {
      const decoder = decoding.createDecoder(new Uint8Array(event.data as ArrayBuffer));
      decoding.readVarString(decoder);
      if (decoding.readVarUint(decoder) !== MessageType.Sync) {
        super.onMessage(event);
        return;
      }
      step = decoding.readVarUint(decoder);
      payload = decoding.readVarUint8Array(decoder);
    } catch {
      return this.markChanged();
    }
    if (step === messageYjsSyncStep1) return this.answer(payload);
    if (step !== messageYjsSyncStep2 && step !== messageYjsUpdate) return;
    this.receive(payload);
    if (step === messageYjsSyncStep2) {
      this.judgeUnsent(payload);
      this.synced = true;
    }
  }

  /** The service's first step: what the file holds beyond its state vector, or nothing where the role may not send. */
  private answer(remoteVector: Uint8Array): void {
    this.serviceVector = remoteVector;
    let update: Uint8Array = emptyUpdate;
    if (this.publishes()) {
      try {
        const diff = this.stored.diff(remoteVector);
        // The service lacks structs of the file, which only its bytes hold.
        if (diff === null) return this.markChanged();
        update = diff;
      } catch {
        return this.markChanged();
      }
    }
    this.sendSync(messageYjsSyncStep2, update);
  }

  /**
   * On a read-only channel, what the file holds beyond the service's state is not taken: the
   * document's road counts it as not in step.
   */
  private judgeUnsent(answer: Uint8Array): void {
    const vector = this.serviceVector;
    if (this.changed || vector === null || this.authorizedScope !== 'readonly') return;
    let holds: boolean;
    try {
      holds = this.stored.holdsBeyond(vector, answer);
    } catch {
      holds = true;
    }
    if (!holds) return;
    this.holdsUnsent = true;
    this.emit('unsent');
    this.markChanged();
  }

  private receive(update: Uint8Array): void {
    if (this.changed) return;
    let adds: boolean;
    try {
      adds = this.stored.lacks(update);
    } catch {
      adds = true;
    }
    if (adds) this.markChanged();
  }

  private markChanged(): void {
    if (this.changed) return;
    this.changed = true;
    this.emit('changed');
  }

  private sendSync(step: number, payload: Uint8Array): void {
    if (!this.isAttached) return;
    const encoder = encoding.createEncoder();
    encoding.writeVarString(encoder, this.effectiveName);
    encoding.writeVarUint(encoder, MessageType.Sync);
    encoding.writeVarUint(encoder, step);
    encoding.writeVarUint8Array(encoder, payload);
    this.configuration.websocketProvider.send(encoding.toUint8Array(encoder));
  }
}

export type StoredOutcome = 'inStep' | 'changed' | 'closed' | 'gone';

/**
 * Resolves once the channel is in step with nothing unconfirmed, brought news, was closed or
 * refused by the service, is gone, or after `longestMs` (then as in step, as the document's road
 * does: the next sweep tries again).
 */
export function storedOutcome(channel: StoredChannel, longestMs: number, gone: () => boolean): Promise<StoredOutcome> {
  return new Promise((done) => {
    let ended = false;
    const end = (outcome: StoredOutcome) => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      done(outcome);
    };
    const check = () => {
      if (channel.changed) end('changed');
      else if (gone()) end('gone');
      else if (channel.isSynced && !channel.hasUnsyncedChanges) end('inStep');
    };
    const timer = setTimeout(() => end('inStep'), longestMs);
    channel.on('changed', check);
    channel.on('synced', check);
    channel.on('unsyncedChanges', check);
    // A refusal that ends the channel destroys it first; any other is retried on the document's road.
    channel.on('authenticationFailed', () => end('closed'));
    channel.on('close', () => end('closed'));
    channel.on('destroy', () => end('gone'));
    check();
  });
}
