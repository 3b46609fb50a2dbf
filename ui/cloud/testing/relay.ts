/**
 * The collaboration service in memory, for tests that join several syncs without a socket. It
 * keeps the service's copy of every channel's Yjs document, authorises each channel with the
 * ticket of its connection, answers refusals and read-only scopes as the service does, and
 * passes updates between the channels of one name. Every message is delivered as a microtask,
 * so fake timers need no ticks for it; presence is not relayed.
 */
import * as Y from 'yjs';
import { WebSocketStatus, withServiceUpdate, type ChannelFactory, type ChannelSettings, type SyncChannel, type SyncConnection } from '../syncChannel';
import { holdsUnsent } from '../unconfirmedChanges';

type Listener = (data: never) => void;

class Emitter {
  private readonly listeners = new Map<string, Set<Listener>>();

  on(event: string, listener: Listener): this {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(listener);
    return this;
  }

  protected emit(event: string, data?: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) (listener as (data: unknown) => void)(data);
  }

  protected removeAllListeners(): void {
    this.listeners.clear();
  }
}

const later = (action: () => void) => void Promise.resolve().then(action);

export type RelayAuthorisation = { channel: string; outcome: 'authorised' | 'refused'; scope?: 'readonly' | 'read-write'; reason?: string };

export type RelayDevice = {
  channelFactory: ChannelFactory;
  /** Cuts the device's connection (false) or lets it connect again (true). */
  online(up: boolean): void;
  /** The tickets the device's channels presented. */
  tickets: string[];
  /** Closes the device's authorised channels alone, as the service does when its access changes; the connection stays up. */
  closeChannels(): void;
};

export class MemoryRelay {
  private readonly documents = new Map<string, Y.Doc>();
  private readonly deleted = new Set<string>();
  private readonly refusals = new Map<string, string>();
  private readonly held = new Map<string, (() => void)[]>();
  readonly channels = new Set<RelayChannel>();
  readonly authorisations: RelayAuthorisation[] = [];
  /** The update messages the service refused as read-only, by channel name. */
  readonly refusedUpdates: string[] = [];
  private readonly restarts: ((back: boolean) => void)[] = [];

  /** The service's copy of a channel's document. */
  document(name: string): Y.Doc {
    let doc = this.documents.get(name);
    if (!doc) this.documents.set(name, (doc = new Y.Doc()));
    return doc;
  }

  has(name: string): boolean {
    return this.documents.has(name);
  }

  /** Keeps the answers to the channel's authorisations back until `release`. */
  hold(name: string): void {
    if (!this.held.has(name)) this.held.set(name, []);
  }

  release(name: string): void {
    const waiting = this.held.get(name) ?? [];
    this.held.delete(name);
    for (const answer of waiting) later(answer);
  }

  /** Refuses every later authorisation of the channel with the reason. */
  refuse(name: string, reason: string): void {
    this.refusals.set(name, reason);
  }

  /** Deletes the service's copy: open channels of the name are refused as "deleted", as are later ones. */
  deleteDocument(name: string): void {
    this.documents.get(name)?.destroy();
    this.documents.delete(name);
    this.deleted.add(name);
    for (const channel of this.channels) if (channel.name === name && channel.isAuthenticated) channel.refused('deleted');
  }

  /**
   * One device: a connection per call of its factory, whose channels the service holds
   * read-only where `readOnly` says so (the role's rights or a full storage), and refuses with
   * the reason `refused` gives (the account no longer in the team: "forbidden").
   */
  device(options: { readOnly?: (docName: string) => boolean; refused?: (docName: string) => string | null } = {}): RelayDevice {
    const readOnly = options.readOnly ?? (() => false);
    const refused = options.refused ?? (() => null);
    const docNameOf = (name: string) => name.slice(name.indexOf('/') + 1);
    let up = true;
    const connections: RelayConnection[] = [];
    const tickets: string[] = [];
    this.restarts.push((back) => {
      for (const connection of connections) connection.setOnline(back && up);
    });
    return {
      channelFactory: () => {
        const connection = new RelayConnection(this, (name) => readOnly(docNameOf(name)), (name) => refused(docNameOf(name)), tickets, up);
        connections.push(connection);
        return connection;
      },
      online(next) {
        up = next;
        for (const connection of connections) connection.setOnline(next);
      },
      tickets,
      closeChannels() {
        for (const connection of connections) for (const channel of connection.attached) if (channel.isAuthenticated) channel.closed();
      },
    };
  }

  /**
   * The service goes away and comes back with what it held: every connection is lost, and each
   * device that is online connects again.
   */
  restart(): void {
    for (const restart of this.restarts) restart(false);
    later(() => {
      for (const restart of this.restarts) restart(true);
    });
  }

  /** @internal Runs the answer to an authorisation, now or once the channel is released. */
  answer(name: string, answer: () => void): void {
    const waiting = this.held.get(name);
    if (waiting) waiting.push(answer);
    else later(answer);
  }

  /** @internal The answer to a channel's authorisation: a refusal reason, or none. */
  authorise(name: string, readOnly: boolean, refused: string | null = null): string | null {
    const reason = this.deleted.has(name) ? 'deleted' : (this.refusals.get(name) ?? refused);
    this.authorisations.push(reason === null ? { channel: name, outcome: 'authorised', scope: readOnly ? 'readonly' : 'read-write' } : { channel: name, outcome: 'refused', reason });
    return reason;
  }

  /** @internal An update from a channel: applied and passed on, or refused when read-only. Answers whether it was applied. */
  receive(from: RelayChannel, update: Uint8Array): boolean {
    const service = this.document(from.name);
    if (from.readOnly) {
      // The service acknowledges only what it holds already.
      const known = Y.snapshotContainsUpdate(Y.snapshot(service), update);
      if (!known) this.refusedUpdates.push(from.name);
      return known;
    }
    Y.applyUpdate(service, update, this);
    for (const channel of this.channels) {
      if (channel !== from && channel.name === from.name && channel.isSynced) channel.deliver(update);
    }
    return true;
  }
}

class RelayConnection extends Emitter implements SyncConnection {
  status: WebSocketStatus = WebSocketStatus.Connecting;
  readonly attached = new Set<RelayChannel>();
  private destroyed = false;

  constructor(
    readonly relay: MemoryRelay,
    readonly readOnly: (name: string) => boolean,
    readonly refused: (name: string) => string | null,
    readonly tickets: string[],
    up: boolean,
  ) {
    super();
    if (up) later(() => this.setOnline(true));
  }

  setOnline(up: boolean): void {
    if (this.destroyed || up === (this.status === WebSocketStatus.Connected)) return;
    if (!up) {
      this.status = WebSocketStatus.Disconnected;
      this.emit('status', { status: this.status });
      for (const channel of this.attached) channel.closed();
      return;
    }
    this.status = WebSocketStatus.Connected;
    this.emit('status', { status: this.status });
    for (const channel of this.attached) channel.authorise();
  }

  channel(settings: ChannelSettings): SyncChannel {
    return new RelayChannel(this, settings);
  }

  reattach(channel: SyncChannel): void {
    if (channel instanceof RelayChannel && this.attached.has(channel)) channel.authorise();
  }

  destroy(): void {
    this.destroyed = true;
    this.status = WebSocketStatus.Disconnected;
    for (const channel of this.attached) channel.closed();
    this.attached.clear();
    this.removeAllListeners();
  }
}

class RelayChannel extends Emitter implements SyncChannel {
  readonly name: string;
  readonly awareness = null;
  isAuthenticated = false;
  isSynced = false;
  authorizedScope: 'readonly' | 'read-write' | undefined = undefined;
  holdsUnsent = false;
  serviceState: Y.Snapshot | null = null;
  private unconfirmed = 0;
  private destroyed = false;
  /** Counts authorisations, so that an answer for an older one is dropped. */
  private attempt = 0;
  private readonly doc: Y.Doc;
  private readonly onUpdate = (update: Uint8Array, origin: unknown) => {
    if (origin !== this && this.isSynced && (this.settings.publishes?.() ?? true)) this.send(update);
  };

  constructor(
    private readonly connection: RelayConnection,
    private readonly settings: ChannelSettings,
  ) {
    super();
    this.name = settings.name;
    this.doc = settings.document;
    this.doc.on('update', this.onUpdate);
  }

  get readOnly(): boolean {
    return this.authorizedScope === 'readonly';
  }

  get hasUnsyncedChanges(): boolean {
    return this.unconfirmed > 0;
  }

  attach(): void {
    if (this.destroyed || this.connection.attached.has(this)) return;
    this.connection.attached.add(this);
    this.connection.relay.channels.add(this);
    if (this.connection.status === WebSocketStatus.Connected) this.authorise();
  }

  /** Presents a ticket; once authorised, both sides exchange what the other lacks. */
  authorise(): void {
    const attempt = ++this.attempt;
    const current = () => attempt === this.attempt && !this.destroyed && this.connection.status === WebSocketStatus.Connected;
    this.settings.token().then(
      (ticket) =>
        this.connection.relay.answer(this.name, () => {
          if (!current()) return;
          this.connection.tickets.push(ticket);
          const readOnly = this.connection.readOnly(this.name);
          const reason = this.connection.relay.authorise(this.name, readOnly, this.connection.refused(this.name));
          if (reason !== null) return this.refused(reason);
          this.isAuthenticated = true;
          this.authorizedScope = readOnly ? 'readonly' : 'read-write';
          this.emit('authenticated', { scope: this.authorizedScope });
          const service = this.connection.relay.document(this.name);
          // Asked for its whole state, the service answers as to a document that holds nothing.
          const whole = this.settings.wantsWhole?.() ?? false;
          const missing = Y.encodeStateAsUpdate(service, whole ? undefined : Y.encodeStateVector(this.doc));
          if (whole) this.settings.onServiceWhole?.(missing);
          Y.applyUpdate(this.doc, missing, this);
          const publishes = this.settings.publishes?.() ?? true;
          this.serviceState = publishes ? null : Y.snapshot(service);
          const holds = holdsUnsent(this.doc, Y.snapshot(service));
          if (this.serviceState && holds === this.holdsUnsent) this.emit('unsent');
          this.unsent(holds);
          this.isSynced = true;
          this.emit('synced', { state: true });
          const own = Y.encodeStateAsUpdate(this.doc, Y.encodeStateVector(service));
          // Not publishing, its answer to the service's sync holds nothing.
          if (publishes && !Y.snapshotContainsUpdate(Y.snapshot(service), own)) this.send(own);
        }),
      () => later(() => current() && this.refused('invalid-ticket')),
    );
  }

  /** @internal The service refused this channel. */
  refused(reason: string): void {
    this.isAuthenticated = false;
    this.isSynced = false;
    this.emit('authenticationFailed', { reason });
  }

  /** @internal The connection went away. */
  closed(): void {
    this.attempt += 1;
    this.isAuthenticated = false;
    this.isSynced = false;
    this.unconfirmed = 0;
    this.serviceState = null;
    if (!this.destroyed) this.emit('close', {});
  }

  /** @internal An update from another member. */
  deliver(update: Uint8Array): void {
    later(() => {
      if (!this.isSynced || this.destroyed) return;
      if (this.serviceState) this.serviceState = (this.settings.publishes?.() ?? true) ? null : withServiceUpdate(this.serviceState, update);
      Y.applyUpdate(this.doc, update, this);
    });
  }

  private unsent(holds: boolean): void {
    if (this.holdsUnsent === holds) return;
    this.holdsUnsent = holds;
    this.emit('unsent');
  }

  private send(update: Uint8Array): void {
    this.unconfirmed += 1;
    this.emit('unsyncedChanges', { number: this.unconfirmed });
    const attempt = this.attempt;
    later(() => {
      if (attempt !== this.attempt || this.destroyed) return;
      // A refused update stays unconfirmed, as the provider counts it.
      if (!this.connection.relay.receive(this, update)) return;
      if (!this.readOnly) this.unsent(false);
      this.unconfirmed -= 1;
      this.emit('unsyncedChanges', { number: this.unconfirmed });
    });
  }

  destroy(): void {
    if (this.destroyed) return;
    this.emit('destroy');
    this.destroyed = true;
    this.doc.off('update', this.onUpdate);
    this.connection.attached.delete(this);
    this.connection.relay.channels.delete(this);
    this.removeAllListeners();
  }
}
