/**
 * What the project sync needs of its transport: one shared connection and, on it, one channel
 * per Yjs document. The default is the Hocuspocus provider pair; tests hand in a relay in memory.
 */
import { HocuspocusProvider, HocuspocusProviderWebsocket, WebSocketStatus } from '@hocuspocus/provider';
import type { Awareness } from 'y-protocols/awareness';
import type * as Y from 'yjs';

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
};

export interface SyncConnection {
  readonly status: WebSocketStatus;
  on(event: 'status', listener: (data: { status: WebSocketStatus }) => void): unknown;
  on(event: 'maxAttemptsFailed', listener: (data: { error: unknown }) => void): unknown;
  /** A channel of this connection, not attached yet. */
  channel(settings: ChannelSettings): SyncChannel;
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

/** One WebSocket for all channels, each a Hocuspocus provider with session awareness. */
export const hocuspocusChannels: ChannelFactory = ({ url, WebSocketPolyfill, ...retry }) => {
  const socket = new HocuspocusProviderWebsocket({ url, ...(WebSocketPolyfill ? { WebSocketPolyfill } : {}), ...retry });
  const providers = new WeakMap<SyncChannel, HocuspocusProvider>();
  return {
    get status() {
      return socket.status;
    },
    on(event: string, listener: (data: never) => void) {
      return socket.on(event, listener);
    },
    channel({ name, document, token, awareness }) {
      const provider = new HocuspocusProvider({
        websocketProvider: socket,
        name,
        document,
        sessionAwareness: true,
        token,
        ...(awareness ? {} : { awareness: null }),
      });
      providers.set(provider, provider);
      return provider;
    },
    reattach(channel) {
      // Detaching first would send the service a close for a channel it no longer holds, which
      // it keeps and applies to the new one.
      const provider = providers.get(channel);
      if (provider) socket.attach(provider);
    },
    destroy: () => socket.destroy(),
  };
};
