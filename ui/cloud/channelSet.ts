/**
 * The connection of a project's sync and its channels: one shared WebSocket, one channel per Yjs
 * document, each authorised with a collaboration ticket that all channels share for a minute. It
 * answers refused and closed channels, and holds back the local changes of a document where the
 * role may not change it. Single-threaded (UI loop).
 */
import type * as Y from 'yjs';
import { projectDocName } from '../documents/projectDoc';
import type { ReadyYDoc } from '../documents/documentRegistry';
import { toCloudError } from './cloudError';
import { registerAwareness } from './presence';
import { mayWrite } from './roles';
import { structureDocName, type SyncContext } from './syncContext';
import type { StoredChannel, StoredChannelSettings } from './storedSync';
import { hocuspocusChannels, WebSocketStatus, type SyncChannel, type SyncConnection } from './syncChannel';
import { UnconfirmedChanges } from './unconfirmedChanges';

export const ticketReuseMs = 60_000;
export const offlineAfterMs = 6000;
export const retryAfterMs = 5000;
export const reattachAfterMs = 200;
/** Closings and new authorisations of channels within this time lead to one `onReauthenticated`. */
export const accessCheckAfterMs = 50;

/** The provider's reconnection: delay and minimum `delayMs`, factor 2, at most 30 s or 30 delays, no limit of attempts. */
export function reconnectSettings(delayMs: number) {
  return { delay: delayMs, minDelay: delayMs, factor: 2, maxDelay: Math.min(30_000, 30 * delayMs), maxAttempts: 0 };
}

type Kind = 'structure' | 'project' | 'document' | 'comments' | 'chat';

function kindOf(docName: string): Kind {
  if (docName === structureDocName || docName === projectDocName) return docName;
  const prefix = docName.slice(0, docName.indexOf(':'));
  return prefix === 'comments' || prefix === 'chat' ? prefix : 'document';
}

/** What the rest of the sync hears from the connection. */
export type ChannelEvents = {
  /** Connected again after a loss, before the sync counts itself online. */
  onReconnect(): void;
  onConnected(): void;
  onSynced(docName: string): void;
  /** A channel the service refused for good was destroyed. */
  onDropped(provider: SyncChannel): void;
  /** The service refused the chat; `deleted` when it deleted it. */
  onChatRefused(deleted: boolean): void;
  /** The service refused the project: every channel and the connection are gone. */
  onDenied(): void;
};

export type ChannelOptions = { awareness: boolean; kept?: boolean };

export class ChannelSet {
  private readonly channels = new Map<string, SyncChannel>();
  private socket: SyncConnection | null = null;
  private connectedOnce = false;
  private offlineNow = false;
  private deniedNow = false;
  private signedOutNow = false;
  /** The kept channels authorised at least once, and each one's local changes the service has not confirmed. */
  private readonly authorisedOnce = new WeakSet<SyncChannel>();
  private readonly unconfirmed = new WeakMap<SyncChannel, UnconfirmedChanges>();
  /** The kept channels whose waiting changes the role allows, each once the service's state is known. */
  private readonly releasing = new WeakSet<SyncChannel>();
  /** Non-zero from a sign that the account's access changed until the role was read again. */
  private accessCheck = 0;
  private ticket: { text: string; at: number } | null = null;
  private ticketRequest: Promise<string> | null = null;

  constructor(
    private readonly context: SyncContext,
    private readonly events: ChannelEvents,
  ) {}

  get hasConnection(): boolean {
    return this.socket !== null;
  }

  get connected(): boolean {
    return this.socket?.status === WebSocketStatus.Connected;
  }

  get offline(): boolean {
    return this.offlineNow;
  }

  get denied(): boolean {
    return this.deniedNow;
  }

  get signedOut(): boolean {
    return this.signedOutNow;
  }

  /** A kept channel by its document name. */
  get(docName: string): SyncChannel | undefined {
    return this.channels.get(docName);
  }

  connect(): void {
    const { options, timers } = this.context;
    const delay = options.reconnectDelayMs ?? 1000;
    const connect = options.channelFactory ?? hocuspocusChannels;
    const socket = connect({ url: options.syncUrl, WebSocketPolyfill: options.WebSocketPolyfill, ...reconnectSettings(delay) });
    this.socket = socket;
    socket.on('maxAttemptsFailed', ({ error }: { error: unknown }) => console.error('The sync gave up connecting.', error));
    socket.on('status', ({ status }: { status: WebSocketStatus }) => {
      if (status === WebSocketStatus.Connected) {
        if (this.offlineNow) this.events.onReconnect();
        this.connectedOnce = true;
        this.offlineNow = false;
        timers.cancel('offline');
        this.events.onConnected();
      } else if (this.connectedOnce) {
        this.offlineNow = true;
        // A service that went away may have forgotten its tickets: the channels' next
        // authorisation asks for a fresh one instead of being refused and waiting 5 s.
        this.ticket = null;
      }
      this.context.emitStatus();
    });
    timers.schedule('offline', offlineAfterMs, () => {
      if (this.connectedOnce) return;
      this.offlineNow = true;
      this.context.emitStatus();
    });
  }

  /**
   * Opens and attaches the channel of a document. A kept one goes into the channel map and its
   * document is the user's: what the role may not write is never sent; what was written while it
   * could waits, and what is written after is taken back.
   */
  open(docName: string, doc: Y.Doc, { awareness, kept = true }: ChannelOptions): SyncChannel {
    const socket = this.socket;
    if (!socket) throw new Error('No sync connection.');
    const { context } = this;
    const changes = kept ? UnconfirmedChanges.of(doc, context.now) : null;
    const provider: SyncChannel = socket.channel({
      name: `${context.options.projectId}/${docName}`,
      document: doc,
      // The provider turns a failed ticket request into a refusal of the channel.
      token: () => this.currentTicket(),
      awareness,
      // Nothing goes out before the channel is authorised, not even into the socket's queue:
      // whatever waited goes through the next sync, which judges it against the service's state.
      publishes: () => changes === null || (!changes.withheld && provider.isAuthenticated),
      ...(changes ? { wantsWhole: () => changes.wantsWhole, onServiceWhole: (update: Uint8Array) => changes.serviceWhole(update) } : {}),
    });
    if (changes) {
      this.unconfirmed.set(provider, changes);
      const confirm = () => {
        if (provider.isSynced && !provider.hasUnsyncedChanges && !provider.holdsUnsent) changes.confirm();
      };
      provider.on('synced', confirm);
      provider.on('unsyncedChanges', confirm);
      // Every road that left changes waiting (offline, cut off, lowered, a service that went
      // away) ends here: once the service's state is known and the role allows it, they go.
      const release = () => {
        if (changes.waits && mayWrite(context.options.role(), docName)) this.allow(docName, provider, changes);
      };
      // Before the service's first sync message, so that the answer to it holds nothing that waits.
      provider.on('authenticated', () => changes.authorised());
      provider.on('close', () => changes.lost());
      provider.on('synced', release);
      provider.on('unsent', release);
      // While changes wait, a line the service changed that a waiting deletion removed shows as
      // the service holds it, live: once per burst of the service's updates.
      let following = false;
      const follow = () => {
        following = false;
        const service = provider.serviceState;
        if (!service || context.isStopped()) return;
        const restored = changes.follow(service);
        if (restored > 0) context.options.onRestored?.(docName, restored);
      };
      const arrived = (transaction: Y.Transaction) => {
        if (transaction.origin !== provider || !changes.waits || following) return;
        following = true;
        queueMicrotask(follow);
      };
      doc.on('afterTransaction', arrived);
      provider.on('synced', follow);
      provider.on('destroy', () => {
        doc.off('afterTransaction', arrived);
        changes.release();
      });
    }
    provider.on('synced', () => {
      this.events.onSynced(docName);
      context.emitStatus();
    });
    provider.on('unsyncedChanges', () => context.emitStatus());
    provider.on('unsent', () => context.emitStatus());
    provider.on('authenticated', () => {
      // Authorised again (after a reconnection, or after the service closed it alone): the role may
      // have changed with it.
      if (kept && this.authorisedOnce.has(provider)) this.accessMayHaveChanged();
      if (kept) this.authorisedOnce.add(provider);
      context.emitStatus();
    });
    provider.on('authenticationFailed', ({ reason }: { reason: string }) => this.handleAuthFailure(docName, provider, reason, kept));
    provider.on('close', () => {
      if (context.isStopped() || this.socket?.status !== WebSocketStatus.Connected) return;
      // Closed alone while the connection stays up: the service changed what this account may do.
      if (kept) this.accessMayHaveChanged();
      this.ticket = null;
      context.timers.schedule(`reattach:${docName}`, reattachAfterMs, () => this.attachAgain(provider));
    });
    provider.attach();
    if (awareness && kept && provider.awareness) {
      const registered = provider.awareness;
      registerAwareness(context.options.projectId, docName, registered);
      provider.on('destroy', () => registerAwareness(context.options.projectId, docName, null, registered));
    }
    if (kept) this.channels.set(docName, provider);
    return provider;
  }

  /** Whether the connection syncs a document from its stored bytes (`openStored`). */
  get opensStored(): boolean {
    return this.socket?.storedChannel !== undefined;
  }

  /**
   * Opens and attaches a channel that syncs a document from its stored bytes; not kept. Its
   * refusals are answered as any channel's. Null where the transport has none.
   */
  openStored(docName: string, settings: Omit<StoredChannelSettings, 'name' | 'token'>): StoredChannel | null {
    if (!this.socket?.storedChannel) return null;
    const channel = this.socket.storedChannel({ ...settings, name: `${this.context.options.projectId}/${docName}`, token: () => this.currentTicket() });
    channel.on('authenticationFailed', ({ reason }: { reason: string }) => this.handleAuthFailure(docName, channel, reason, false));
    channel.attach();
    return channel;
  }

  /** Destroys a kept channel. */
  close(docName: string): void {
    this.channels.get(docName)?.destroy();
    this.channels.delete(docName);
  }

  /** Every channel and the connection; for good. */
  destroy(): void {
    for (const provider of this.channels.values()) provider.destroy();
    this.channels.clear();
    this.socket?.destroy();
    this.socket = null;
  }

  /** One `onReauthenticated` for a burst of closed and authorised channels: the host reads the role again. */
  private accessMayHaveChanged(): void {
    const check = (this.accessCheck += 1);
    this.context.timers.schedule('access', accessCheckAfterMs, () => {
      const asked = Promise.resolve(this.context.options.onReauthenticated?.()).catch(() => undefined);
      void asked.then(() => {
        if (check !== this.accessCheck) return;
        this.accessCheck = 0;
        this.context.emitStatus();
      });
    });
  }

  /** Opens a refused or closed channel again on the same connection. */
  private attachAgain(provider: SyncChannel): void {
    if (!this.socket || provider.isAuthenticated) return;
    this.socket.reattach(provider);
  }

  /** A ticket younger than a minute is handed out again; all channels share one request. */
  private currentTicket(): Promise<string> {
    const { context } = this;
    if (this.ticket && context.now() - this.ticket.at < ticketReuseMs) return Promise.resolve(this.ticket.text);
    if (this.ticketRequest) return this.ticketRequest;
    const request = context.options.cloud.ticket().then(
      (text) => {
        this.ticket = { text, at: context.now() };
        this.signedOutNow = false;
        return text;
      },
      (failure: unknown) => {
        if (toCloudError(failure).code === 'unauthorized') {
          this.signedOutNow = true;
          context.emitStatus();
        }
        throw failure;
      },
    );
    const settled = () => {
      if (this.ticketRequest === tracked) this.ticketRequest = null;
    };
    const tracked = request.finally(settled);
    this.ticketRequest = tracked;
    return tracked;
  }

  private drop(docName: string, provider: SyncChannel, kept: boolean): void {
    provider.destroy();
    if (kept && this.channels.get(docName) === provider) this.channels.delete(docName);
    this.events.onDropped(provider);
    this.context.emitStatus();
  }

  private handleAuthFailure(docName: string, provider: SyncChannel, reason: string, kept: boolean): void {
    const { context } = this;
    if (context.isStopped()) return;
    const kind = kindOf(docName);
    const refusedAccess = reason === 'forbidden' || reason === 'unknown-document';
    if ((kind === 'document' || kind === 'comments') && reason === 'deleted') return this.drop(docName, provider, kept);
    if (kind === 'chat' && (refusedAccess || reason === 'deleted')) {
      // Refused, the chat is asked for again when access may have changed; deleted, never again.
      this.events.onChatRefused(reason === 'deleted');
      return context.emitStatus();
    }
    if (kind === 'comments' && refusedAccess) return this.drop(docName, provider, kept);
    if (refusedAccess) {
      this.deniedNow = true;
      context.emitStatus();
      this.destroy();
      // Cut off, the project goes on on this device alone: what is typed now is stored, and a
      // later sync brings it to the service.
      this.events.onDenied();
      return;
    }
    this.ticket = null;
    context.emitStatus();
    if (!this.signedOutNow) context.timers.schedule(`retry:${docName}`, retryAfterMs, () => this.attachAgain(provider));
  }

  /**
   * Local changes reach the file and the service only where the role may write. Elsewhere the file
   * stores only what the service sends; the local changes the service has not confirmed wait
   * (stored as they were, and shown), and each new one is taken back and never sent.
   */
  applyRoleFilter(handles: [string, ReadyYDoc | null][]): void {
    const role = this.context.options.role();
    for (const [docName, handle] of handles) {
      if (!handle) continue;
      const provider = this.channels.get(docName);
      const changes = provider && this.unconfirmed.get(provider);
      if (mayWrite(role, docName) || !provider) {
        if (changes && provider) this.allow(docName, provider, changes);
        else if (!provider && !mayWrite(role, docName)) UnconfirmedChanges.existing(handle.doc)?.endWord();
        handle.persistence.acceptOnly(null);
      } else {
        if (provider) this.releasing.delete(provider);
        changes?.refuse();
        handle.persistence.acceptOnly((origin) => origin === provider);
      }
    }
  }

  /**
   * Lets a channel's local changes go out again. What waited goes once the channel knows the
   * service's state (synced without sending), so that a deletion of a line someone else changed
   * meanwhile gives way; then the channel syncs anew, sending.
   */
  private allow(docName: string, provider: SyncChannel, changes: UnconfirmedChanges): void {
    // Held read-only, the service would take nothing: what waits goes once it is held for writing
    // again (its channel is then closed and authorised anew).
    const heldReadOnly = provider.isAuthenticated && provider.authorizedScope === 'readonly';
    const answer = changes.allow(provider.isSynced && !heldReadOnly ? (provider.serviceState ?? null) : null);
    if (answer === 'wait') {
      // A channel in step but whose sync sent what it held tells nothing of the service: it syncs again.
      if (!heldReadOnly && !this.releasing.has(provider) && provider.isSynced) this.socket?.reattach(provider);
      this.releasing.add(provider);
      return;
    }
    this.releasing.delete(provider);
    if (answer.restored > 0) this.context.options.onRestored?.(docName, answer.restored);
    if (answer.sync) this.socket?.reattach(provider);
  }

  /**
   * The kept channels not in step: not synced, holding what the service lacks and did not take (it
   * stays on this device until the role may write it again), or with changes sent and not
   * confirmed. What a channel whose changes are refused sends (the take-backs) the service never
   * confirms.
   */
  pending(): number {
    let pending = 0;
    for (const provider of this.channels.values()) {
      if (!provider.isSynced || provider.holdsUnsent || (provider.hasUnsyncedChanges && !this.unconfirmed.get(provider)?.withheld)) pending += 1;
    }
    return pending;
  }

  /** Whether the service holds read-only a channel the role may write. */
  readOnly(): boolean {
    // A channel held read-only after the access changed tells of a full storage only once the
    // role is read again: until then the role may be the lower one.
    if (this.accessCheck !== 0) return false;
    const role = this.context.options.role();
    for (const [docName, provider] of this.channels) {
      if (provider.isAuthenticated && provider.authorizedScope === 'readonly' && mayWrite(role, docName)) return true;
    }
    return false;
  }

  /** Whether the channel is one of the kept ones. */
  holds(channel: SyncChannel): boolean {
    return [...this.channels.values()].includes(channel);
  }
}
