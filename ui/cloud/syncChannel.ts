/**
 * What the project sync needs of its transport: one shared connection and, on it, one channel
 * per Yjs document. The default is the Hocuspocus provider pair; tests hand in a relay in memory.
 */
import { HocuspocusProvider, HocuspocusProviderWebsocket, WebSocketStatus } from '@hocuspocus/provider';
import type { Awareness } from 'y-protocols/awareness';
import type * as Y from 'yjs';
import { StoredProvider, type StoredChannel, type StoredChannelSettings } from './storedSync';

export { WebSocketStatus };

export type ChannelEvent = 'synced' | 'unsyncedChanges' | 'authenticated' | 'close' | 'destroy';

/**
 * One document on the connection. Changes it applies from the service carry the channel itself
 * as their transaction origin.
 */
export interface SyncChannel {
  readonly isSynced: boolean;
  readonly hasUnsyncedChanges: boolean;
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
  /** Whether local changes of the document go to the service; while false they are not sent. */
  publishes?: () => boolean;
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

/** One WebSocket for all channels, each a Hocuspocus provider with session awareness. */
export const hocuspocusChannels: ChannelFactory = ({ url, WebSocketPolyfill, ...retry }) => {
  const socket = new HocuspocusProviderWebsocket({ url, ...(WebSocketPolyfill ? { WebSocketPolyfill } : {}), ...retry });
  const providers = new WeakMap<SyncChannel, HocuspocusProvider>();
  const gate = authorisationGate(maxPendingChannels);
  socket.on('close', () => gate.reset());
  const throughGate = <P extends HocuspocusProvider>(provider: P): P => {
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
    channel({ name, document, token, awareness, publishes }) {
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
      }
      return throughGate(provider);
    },
    storedChannel: (settings) => throughGate(new StoredProvider(socket, settings)),
    reattach(channel) {
      // Detaching first would send the service a close for a channel it no longer holds, which
      // it keeps and applies to the new one.
      const provider = providers.get(channel);
      if (provider) socket.attach(provider);
    },
    destroy: () => socket.destroy(),
  };
};
