/**
 * What the project sync needs of its transport: one shared connection and, on it, one channel
 * per Yjs document. The default is the Hocuspocus provider pair; tests hand in a relay in memory.
 */
import { HocuspocusProvider, HocuspocusProviderWebsocket, WebSocketStatus } from '@hocuspocus/provider';
import type { Awareness } from 'y-protocols/awareness';
import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import { messageYjsSyncStep1, messageYjsSyncStep2, messageYjsUpdate } from 'y-protocols/sync';
import * as Y from 'yjs';
import { emptyUpdate, StoredProvider, type StoredChannel, type StoredChannelSettings } from './storedSync';
import { holdsUnsent } from './unconfirmedChanges';
import { scanUpdate, type UpdateScan } from './updateScan';

export { WebSocketStatus };

export type ChannelEvent = 'synced' | 'unsyncedChanges' | 'unsent' | 'authenticated' | 'close' | 'destroy';

/**
 * One document on the connection. Changes it applies from the service carry the channel itself
 * as their transaction origin.
 */
export interface SyncChannel {
  readonly isSynced: boolean;
  readonly hasUnsyncedChanges: boolean;
  /**
   * Whether the document holds changes the service lacks and did not take: what a read-only
   * channel's sync offered it beyond its own state. Told by the event 'unsent' when it changes.
   */
  readonly holdsUnsent: boolean;
  /**
   * What the service holds of the document (its state vector and delete set) while the channel
   * does not publish: as the last sync told it, with every update the service sent since. Null
   * while unknown or while the channel publishes. Told, as a change of `holdsUnsent` is, by the
   * event 'unsent' when a sync told it.
   */
  readonly serviceState?: Y.Snapshot | null;
  readonly isAuthenticated: boolean;
  readonly authorizedScope: string | undefined;
  readonly awareness: Awareness | null;
  on(event: ChannelEvent, listener: () => void): unknown;
  on(event: 'authenticationFailed', listener: (data: { reason: string }) => void): unknown;
  attach(): void;
  destroy(): void;
}

export type ChannelSettings = {
  /** The channel's name: the project id, "/" and the document name. */
  name: string;
  document: Y.Doc;
  token: () => Promise<string>;
  awareness: boolean;
  /**
   * Whether local changes of the document go to the service; while false they are not sent, not
   * even in the answer to the service's sync.
   */
  publishes?: () => boolean;
  /**
   * Whether the next sync asks the service for its whole state rather than what the document
   * lacks: what the document no longer holds of its own deleted lines. The answer goes to
   * `onServiceWhole` before it is applied.
   */
  wantsWhole?: () => boolean;
  onServiceWhole?: (update: Uint8Array) => void;
};

export interface SyncConnection {
  readonly status: WebSocketStatus;
  on(event: 'status', listener: (data: { status: WebSocketStatus }) => void): unknown;
  on(event: 'maxAttemptsFailed', listener: (data: { error: unknown }) => void): unknown;
  /** A channel of this connection, not attached yet. */
  channel(settings: ChannelSettings): SyncChannel;
  /** A channel that syncs a document from its stored bytes, not attached yet; not every transport has one. */
  storedChannel?(settings: StoredChannelSettings): StoredChannel;
  /** Asks for a channel's authorisation again on the same connection. */
  reattach(channel: SyncChannel): void;
  destroy(): void;
}

export type ConnectionSettings = {
  url: string;
  WebSocketPolyfill?: unknown;
  delay: number;
  minDelay: number;
  factor: number;
  maxDelay: number;
  maxAttempts: number;
};

export type ChannelFactory = (settings: ConnectionSettings) => SyncConnection;

/**
 * The service closes a connection on which 100 channels wait for their authorisation at once; a
 * large series has several hundred channels, so at most this many ask at a time.
 */
export const maxPendingChannels = 50;

/**
 * Lets at most `limit` channels ask for their authorisation at once: the others' opening waits
 * until one is answered. A closed connection forgets everything, since every channel asks again
 * when it opens anew.
 */
export function authorisationGate(limit: number) {
  const pending = new Set<object>();
  let waiting: { channel: object; open: () => void }[] = [];
  const drain = () => {
    while (pending.size < limit && waiting.length > 0) {
      const next = waiting.shift()!;
      pending.add(next.channel);
      next.open();
    }
  };
  return {
    /** Opens `channel` now or once a place is free; a newer opening of a waiting channel replaces the older. */
    enter(channel: object, open: () => void) {
      waiting = waiting.filter((entry) => entry.channel !== channel);
      pending.delete(channel);
      waiting.push({ channel, open });
      drain();
    },
    /** The channel was answered, failed or is gone. */
    release(channel: object) {
      waiting = waiting.filter((entry) => entry.channel !== channel);
      if (pending.delete(channel)) drain();
    },
    reset() {
      pending.clear();
      waiting = [];
    },
    get pending() {
      return pending.size;
    },
  };
}

/** The message types of the protocol that tell what the service holds. */
const syncMessage = 0;
const syncReplyMessage = 4;
const syncStatusMessage = 8;

type Unsent = HocuspocusProvider & { holdsUnsent: boolean; serviceState: Y.Snapshot | null };

/** The service's state after an update it sent: the update's structs and deletions added. */
export function withServiceUpdate(state: Y.Snapshot, update: Uint8Array): Y.Snapshot {
  const { structs, ds } = Y.decodeUpdate(update);
  const sv = new Map(state.sv);
  for (const struct of structs) sv.set(struct.id.client, Math.max(sv.get(struct.id.client) ?? 0, struct.id.clock + struct.length));
  return Y.createSnapshot(Y.mergeDeleteSets([state.ds, ds]), sv);
}

/**
 * Follows what the service holds of the document from the messages of each sync: its state vector
 * (in its question) and its delete set (in its answer to ours); once both are known, the channel
 * tells whether the document holds what the service lacks. That is judged where the service
 * holds the channel read-only or nothing of ours goes out; while nothing does, the service's state
 * is kept up to date with its updates. An acknowledgement on a channel that may write and
 * publishes means the service took what was sent.
 */
function watchUnsent(provider: HocuspocusProvider, document: Y.Doc, publishes: () => boolean, onWhole: ((update: Uint8Array) => void) | null): Unsent {
  const channel = provider as Unsent;
  channel.holdsUnsent = false;
  channel.serviceState = null;
  let known: Map<number, number> | null = null;
  let deletions: Y.Snapshot['ds'] | null = null;
  const tell = (holds: boolean) => {
    if (channel.holdsUnsent === holds) return;
    channel.holdsUnsent = holds;
    (provider as unknown as { emit(event: string): void }).emit('unsent');
  };
  const judge = () => {
    const [sv, ds] = [known, deletions];
    if (sv === null || ds === null) return;
    known = deletions = null;
    const service = Y.createSnapshot(ds, sv);
    channel.serviceState = publishes() ? null : service;
    // Whether the service's answer is applied yet changes nothing: all it brings lies within its
    // own state. Told before the provider calls the channel synced.
    const holds = holdsUnsent(document, service);
    if (channel.serviceState && channel.holdsUnsent === holds) (provider as unknown as { emit(event: string): void }).emit('unsent');
    tell(holds);
  };
  provider.on('message', ({ message }: { message: { readVarString(): string; readVarUint(): number; readVarUint8Array(): Uint8Array } }) => {
    try {
      message.readVarString();
      const type = message.readVarUint();
      if (type === syncStatusMessage) {
        // A read-only channel's acknowledgement says only whether the service knew it all already.
        if (message.readVarUint() === 1 && provider.authorizedScope !== 'readonly' && publishes()) tell(false);
        return;
      }
      if (type !== syncMessage && type !== syncReplyMessage) return;
      // Where the service takes what it is offered, there is nothing to judge (and a large
      // answer is not decoded twice).
      if (provider.authorizedScope !== 'readonly' && publishes()) {
        channel.serviceState = null;
        return;
      }
      const step = message.readVarUint();
      if (step === messageYjsSyncStep1) known = Y.decodeStateVector(message.readVarUint8Array());
      else if (step === messageYjsSyncStep2) {
        const update = message.readVarUint8Array();
        if (onWhole && askedWhole.has(provider)) {
          askedWhole.delete(provider);
          onWhole(update);
        }
        deletions = Y.decodeUpdate(update).ds;
      }
      else {
        if (step === messageYjsUpdate && channel.serviceState) channel.serviceState = publishes() ? null : withServiceUpdate(channel.serviceState, message.readVarUint8Array());
        return;
      }
      judge();
    } catch (failure) {
      console.warn('A sync message could not be read.', failure);
    }
  });
  provider.on('close', () => (known = deletions = channel.serviceState = null));
  return channel;
}

/** The channels whose last first sync step asked for the service's whole state. */
const askedWhole = new WeakSet<HocuspocusProvider>();

/** Whether an outgoing message is the second sync step: a document name, the sync type, the step. */
function isSyncAnswer(encoder: encoding.Encoder): boolean {
  const decoder = decoding.createDecoder(encoding.toUint8Array(encoder));
  decoding.readVarString(decoder);
  return decoding.readVarUint(decoder) === syncMessage && decoding.readVarUint(decoder) === messageYjsSyncStep2;
}

/** The same answer holding nothing. */
function emptiedAnswer(encoder: encoding.Encoder): encoding.Encoder {
  const name = decoding.readVarString(decoding.createDecoder(encoding.toUint8Array(encoder)));
  const emptied = encoding.createEncoder();
  encoding.writeVarString(emptied, name);
  encoding.writeVarUint(emptied, syncMessage);
  encoding.writeVarUint(emptied, messageYjsSyncStep2);
  encoding.writeVarUint8Array(emptied, emptyUpdate);
  return emptied;
}

/** An update smaller than this is applied as it comes: Yjs reads it faster than it is worth judging. */
const judgedUpdateBytes = 1024;

/**
 * Whether a message from the service is an update that adds nothing to the document: every struct
 * it carries is held and everything it deletes is deleted. A service may send a channel's own
 * changes back to it (the stand-in does, a whole script's state after its first sync), and
 * applying that decodes all of it to find nothing new.
 */
export function isKnownUpdate(data: ArrayBuffer, document: Y.Doc): boolean {
  if (data.byteLength < judgedUpdateBytes) return false;
  const { store } = document;
  // Changes waiting for what they build on are retried by every applied update.
  if (store.pendingStructs !== null || store.pendingDs !== null) return false;
  let scan: UpdateScan;
  try {
    const decoder = decoding.createDecoder(new Uint8Array(data));
    decoding.readVarString(decoder);
    if (decoding.readVarUint(decoder) !== syncMessage || decoding.readVarUint(decoder) !== messageYjsUpdate) return false;
    scan = scanUpdate(decoding.readVarUint8Array(decoder));
  } catch {
    return false;
  }
  for (const [client, end] of scan.ends) if (end > Y.getState(store, client)) return false;
  return !scan.deletes || Y.snapshotContainsUpdate(Y.snapshot(document), scan.deletions);
}

/**
 * The provider leaves out updates from the service that add nothing to its document, except while
 * the channel follows what the service holds (nothing of ours going out): there every update counts.
 */
function skipKnownUpdates(provider: HocuspocusProvider, document: Y.Doc): HocuspocusProvider {
  const onMessage = provider.onMessage.bind(provider);
  provider.onMessage = (event: MessageEvent) => {
    if ((provider as { serviceState?: Y.Snapshot | null }).serviceState || !isKnownUpdate(event.data as ArrayBuffer, document)) onMessage(event);
  };
  return provider;
}

/** One WebSocket for all channels, each a Hocuspocus provider with session awareness. */
export const hocuspocusChannels: ChannelFactory = ({ url, WebSocketPolyfill, ...retry }) => {
  const socket = new HocuspocusProviderWebsocket({ url, ...(WebSocketPolyfill ? { WebSocketPolyfill } : {}), ...retry });
  const providers = new WeakMap<SyncChannel, HocuspocusProvider>();
  const gate = authorisationGate(maxPendingChannels);
  socket.on('close', () => gate.reset());
  const throughGate = <P extends HocuspocusProvider & SyncChannel>(provider: P): P => {
    // The provider opens (sends its token and first sync step) from the socket's open event
    // and when it attaches to an open socket; both go through the gate.
    const open = provider.onOpen.bind(provider);
    const gated = (event: Event) =>
      new Promise<void>((done) => gate.enter(provider, () => void open(event).finally(done)));
    provider.onOpen = gated;
    provider.boundOnOpen = gated;
    const release = () => gate.release(provider);
    provider.on('authenticated', release);
    provider.on('authenticationFailed', release);
    provider.on('destroy', release);
    providers.set(provider, provider);
    return provider;
  };
  return {
    get status() {
      return socket.status;
    },
    on(event: string, listener: (data: never) => void) {
      return socket.on(event, listener);
    },
    channel({ name, document, token, awareness, publishes, wantsWhole, onServiceWhole }) {
      const provider = new HocuspocusProvider({
        websocketProvider: socket,
        name,
        document,
        sessionAwareness: true,
        token,
        ...(awareness ? {} : { awareness: null }),
      });
      if (publishes) {
        // The provider sends every local change from this listener; it removes it again on destroy.
        const send = provider.boundDocumentUpdateHandler;
        document.off('update', send);
        provider.boundDocumentUpdateHandler = (update: Uint8Array, origin: unknown) => {
          if (publishes()) send(update, origin);
        };
        document.on('update', provider.boundDocumentUpdateHandler);
        // Its answer to the service's sync carries what the document holds beyond the service's
        // state; while not publishing it goes out empty, so the service's question is answered.
        const sendMessage = provider.send.bind(provider);
        provider.send = (message: Parameters<HocuspocusProvider['send']>[0], args: { encoder?: encoding.Encoder; document?: Y.Doc }) => {
          if (!publishes() && args.encoder && isSyncAnswer(args.encoder)) return sendMessage(message, { encoder: emptiedAnswer(args.encoder) });
          // The first step (the one message sent with the document) tells the document's state
          // vector: told an empty one, the service sends all it holds.
          if (wantsWhole && !args.encoder && args.document === document && wantsWhole()) {
            askedWhole.add(provider);
            return sendMessage(message, { ...args, document: new Y.Doc() });
          }
          return sendMessage(message, args);
        };
      }
      return throughGate(watchUnsent(skipKnownUpdates(provider, document), document, publishes ?? (() => true), onServiceWhole ?? null));
    },
    storedChannel: (settings) => throughGate(new StoredProvider(socket, settings)),
    reattach(channel) {
      const provider = providers.get(channel);
      if (!provider) return;
      // The service would not authorise a channel it holds again on the same connection; asked
      // its first step again, it answers as in a new sync, and asks ours.
      if (provider.isAuthenticated) return provider.startSync();
      // Detaching first would send the service a close for a channel it no longer holds, which
      // it keeps and applies to the new one.
      socket.attach(provider);
    },
    destroy: () => socket.destroy(),
  };
};
