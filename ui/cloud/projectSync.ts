/**
 * The live connection of one open cloud project: one shared WebSocket, one channel per Yjs
 * document, each authorised with a collaboration ticket. It reacts to refused channels, stores
 * local changes of a document only where the role may change it, and reports one status record.
 * Single-threaded (UI loop); every awaiting step checks the stopped flag when it resumes.
 */
import { HocuspocusProvider, HocuspocusProviderWebsocket, WebSocketStatus } from '@hocuspocus/provider';
import type * as Y from 'yjs';
import { chatDocName, openYDoc, type ReadyYDoc } from '../editor/persistence/documentRegistry';
import { projectDocName } from '../editor/persistence/projectDoc';
import type { YStorage } from '../editor/persistence/yDocPersistence';
import { toCloudError } from './cloudError';
import type { CloudService } from './cloudService';
import { registerAwareness } from './presence';
import { mayWrite } from './roles';

/** Origin of the changes that mirror documents carry into the local screenplays. */
export const MIRROR_ORIGIN: unique symbol = Symbol('cloud-mirror');

export const structureDocName = 'structure';

export type SyncNetwork = 'on' | 'signedOut' | 'otherAccount';
export type CloudSyncState = 'connecting' | 'syncing' | 'synced' | 'offline' | 'readOnly' | 'signedOut' | 'denied' | 'otherAccount';
export type CloudSyncStatus = { state: CloudSyncState; pending: number; quotaExceeded: boolean };

export type ProjectSyncOptions = {
  storage: YStorage;
  cloud: Pick<CloudService, 'ticket'>;
  projectId: string;
  syncUrl: string;
  network: SyncNetwork;
  role: () => string | null;
  chat: () => boolean;
  onReauthenticated?: () => void;
  onStatus: (status: CloudSyncStatus) => void;
  WebSocketPolyfill?: unknown;
  reconnectDelayMs?: number;
  /** The clock of the ticket reuse; tests move it. */
  now?: () => number;
};

export const ticketReuseMs = 60_000;
export const offlineAfterMs = 6000;
export const retryAfterMs = 5000;
export const reattachAfterMs = 200;

/** The provider's reconnection: delay and minimum `delayMs`, factor 2, at most 30 s or 30 delays, no limit of attempts. */
export function reconnectSettings(delayMs: number) {
  return { delay: delayMs, minDelay: delayMs, factor: 2, maxDelay: Math.min(30_000, 30 * delayMs), maxAttempts: 0 };
}

export type StatusFlags = {
  network: SyncNetwork;
  denied: boolean;
  signedOut: boolean;
  connected: boolean;
  offline: boolean;
  readOnly: boolean;
  pending: number;
  applying: boolean;
};

/** The state of the connection: the first rule that holds. */
export function statusState(flags: StatusFlags): CloudSyncState {
  if (flags.network !== 'on') return flags.network;
  if (flags.denied) return 'denied';
  if (flags.signedOut) return 'signedOut';
  if (!flags.connected) return flags.offline ? 'offline' : 'connecting';
  if (flags.readOnly) return 'readOnly';
  return flags.pending > 0 || flags.applying ? 'syncing' : 'synced';
}

type Kind = 'structure' | 'project' | 'document' | 'comments' | 'chat';

function kindOf(docName: string): Kind {
  if (docName === structureDocName || docName === projectDocName) return docName;
  const prefix = docName.slice(0, docName.indexOf(':'));
  return prefix === 'comments' || prefix === 'chat' ? prefix : 'document';
}

export class ProjectSync {
  private readonly options: ProjectSyncOptions;
  private readonly now: () => number;
  private stopped = false;
  private structure: ReadyYDoc | null = null;
  private project: ReadyYDoc | null = null;
  private readonly channels = new Map<string, HocuspocusProvider>();
  private socket: HocuspocusProviderWebsocket | null = null;
  private connectedOnce = false;
  private offline = false;
  private denied = false;
  private signedOut = false;
  private structureAuthorised = false;
  private ticket: { text: string; at: number } | null = null;
  private ticketRequest: Promise<string> | null = null;
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private chatDoc: ReadyYDoc | null = null;
  private chatOpening = false;
  private lastStatus: string | null = null;

  constructor(options: ProjectSyncOptions) {
    this.options = options;
    this.now = options.now ?? Date.now;
  }

  async start(): Promise<void> {
    const { storage, projectId } = this.options;
    const structure = await openYDoc(storage, projectId, structureDocName);
    if (this.stopped) return structure.release();
    this.structure = structure;
    const project = await openYDoc(storage, projectId, projectDocName);
    if (this.stopped) {
      project.release();
      return;
    }
    this.project = project;
    if (this.options.network === 'on') this.connect();
    this.emitStatus();
  }

  async stop(): Promise<void> {
    this.stopped = true;
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
    for (const provider of this.channels.values()) provider.destroy();
    this.channels.clear();
    this.socket?.destroy();
    this.socket = null;
    for (const handle of [this.structure, this.project, this.chatDoc]) handle?.release();
    this.structure = this.project = this.chatDoc = null;
  }

  roleChanged(): void {
    this.applyRoleFilter();
    this.emitStatus();
  }

  teamChanged(): void {
    this.openChat();
    this.emitStatus();
  }

  private connect(): void {
    const delay = this.options.reconnectDelayMs ?? 1000;
    const socket = new HocuspocusProviderWebsocket({
      url: this.options.syncUrl,
      ...(this.options.WebSocketPolyfill ? { WebSocketPolyfill: this.options.WebSocketPolyfill } : {}),
      ...reconnectSettings(delay),
    });
    this.socket = socket;
    socket.on('maxAttemptsFailed', ({ error }: { error: unknown }) => console.error('The sync gave up connecting.', error));
    socket.on('status', ({ status }: { status: WebSocketStatus }) => {
      if (status === WebSocketStatus.Connected) {
        this.connectedOnce = true;
        this.offline = false;
        this.cancel('offline');
      } else if (this.connectedOnce) {
        this.offline = true;
      }
      this.emitStatus();
    });
    this.schedule('offline', offlineAfterMs, () => {
      if (this.connectedOnce) return;
      this.offline = true;
      this.emitStatus();
    });
    if (!this.structure || !this.project) return;
    this.channels.set(structureDocName, this.openChannel(structureDocName, this.structure.doc, true));
    this.channels.set(projectDocName, this.openChannel(projectDocName, this.project.doc, false));
    this.applyRoleFilter();
    this.openChat();
  }

  private openChannel(docName: string, doc: Y.Doc, awareness: boolean, kept = true): HocuspocusProvider {
    const socket = this.socket;
    if (!socket) throw new Error('No sync connection.');
    const provider = new HocuspocusProvider({
      websocketProvider: socket,
      name: `${this.options.projectId}/${docName}`,
      document: doc,
      sessionAwareness: true,
      // The provider turns a failed ticket request into a refusal of the channel.
      token: () => this.currentTicket(),
      ...(awareness ? {} : { awareness: null }),
    });
    provider.on('synced', () => this.emitStatus());
    provider.on('unsyncedChanges', () => this.emitStatus());
    provider.on('authenticated', () => {
      if (docName === structureDocName) {
        if (this.structureAuthorised) this.options.onReauthenticated?.();
        this.structureAuthorised = true;
      }
      this.emitStatus();
    });
    provider.on('authenticationFailed', ({ reason }: { reason: string }) => this.handleAuthFailure(docName, provider, reason, kept));
    provider.on('close', () => {
      if (this.stopped || this.socket?.status !== WebSocketStatus.Connected) return;
      this.ticket = null;
      this.schedule(`reattach:${docName}`, reattachAfterMs, () => this.attachAgain(provider));
    });
    provider.attach();
    if (awareness && kept && provider.awareness) {
      const registered = provider.awareness;
      registerAwareness(this.options.projectId, docName, registered);
      provider.on('destroy', () => registerAwareness(this.options.projectId, docName, null, registered));
    }
    return provider;
  }

  /**
   * Opens a refused or closed channel again on the same connection. Detaching would send the
   * service a close for a channel it no longer holds, which it keeps and applies to the new one.
   */
  private attachAgain(provider: HocuspocusProvider): void {
    if (!this.socket || provider.isAuthenticated) return;
    this.socket.attach(provider);
  }

  /** A ticket younger than a minute is handed out again; all channels share one request. */
  private currentTicket(): Promise<string> {
    if (this.ticket && this.now() - this.ticket.at < ticketReuseMs) return Promise.resolve(this.ticket.text);
    if (this.ticketRequest) return this.ticketRequest;
    const request = this.options.cloud.ticket().then(
      (text) => {
        this.ticket = { text, at: this.now() };
        this.signedOut = false;
        return text;
      },
      (failure: unknown) => {
        if (toCloudError(failure).code === 'unauthorized') {
          this.signedOut = true;
          this.emitStatus();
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

  private dropChannel(docName: string, provider: HocuspocusProvider, kept: boolean): void {
    provider.destroy();
    if (kept && this.channels.get(docName) === provider) this.channels.delete(docName);
    this.emitStatus();
  }

  private handleAuthFailure(docName: string, provider: HocuspocusProvider, reason: string, kept: boolean): void {
    if (this.stopped) return;
    const kind = kindOf(docName);
    const refusedAccess = reason === 'forbidden' || reason === 'unknown-document';
    if ((kind === 'document' || kind === 'comments') && reason === 'deleted') return this.dropChannel(docName, provider, kept);
    if (kind === 'chat' && (refusedAccess || reason === 'deleted')) return this.dropChannel(docName, provider, kept);
    if (kind === 'comments' && refusedAccess) return this.dropChannel(docName, provider, kept);
    if (refusedAccess) {
      this.denied = true;
      this.emitStatus();
      for (const channel of this.channels.values()) channel.destroy();
      this.channels.clear();
      this.socket?.destroy();
      this.socket = null;
      return;
    }
    this.ticket = null;
    this.emitStatus();
    if (!this.signedOut) this.schedule(`retry:${docName}`, retryAfterMs, () => this.attachAgain(provider));
  }

  /** Local changes reach the file only where the role may write; elsewhere only what the service sends. */
  private applyRoleFilter(): void {
    const role = this.options.role();
    const handles: [string, ReadyYDoc | null][] = [
      [structureDocName, this.structure],
      [projectDocName, this.project],
    ];
    for (const [docName, handle] of handles) {
      if (!handle) continue;
      const provider = this.channels.get(docName);
      if (mayWrite(role, docName) || !provider) handle.persistence.acceptOnly(null);
      else handle.persistence.acceptOnly((origin) => origin === provider);
    }
  }

  private openChat(): void {
    if (!this.options.chat() || !this.socket || this.stopped) return this.closeChat();
    if (this.chatDoc || this.chatOpening) return;
    this.chatOpening = true;
    const docName = chatDocName(this.options.projectId);
    openYDoc(this.options.storage, this.options.projectId, docName).then(
      (handle) => {
        this.chatOpening = false;
        if (this.stopped || !this.socket || this.chatDoc || !this.options.chat()) return handle.release();
        this.chatDoc = handle;
        this.channels.set(docName, this.openChannel(docName, handle.doc, false));
        this.emitStatus();
      },
      (error: unknown) => {
        this.chatOpening = false;
        console.error('The chat could not be opened for the sync.', error);
      },
    );
  }

  private closeChat(): void {
    const docName = chatDocName(this.options.projectId);
    this.channels.get(docName)?.destroy();
    this.channels.delete(docName);
    this.chatDoc?.release();
    this.chatDoc = null;
  }

  private pendingCount(): number {
    let pending = 0;
    for (const provider of this.channels.values()) if (!provider.isSynced || provider.hasUnsyncedChanges) pending += 1;
    return pending;
  }

  private readOnly(): boolean {
    const role = this.options.role();
    for (const [docName, provider] of this.channels) {
      if (provider.isAuthenticated && provider.authorizedScope === 'readonly' && mayWrite(role, docName)) return true;
    }
    return false;
  }

  private emitStatus(): void {
    if (this.stopped) return;
    const pending = this.pendingCount();
    const state = statusState({
      network: this.options.network,
      denied: this.denied,
      signedOut: this.signedOut,
      connected: this.socket?.status === WebSocketStatus.Connected,
      offline: this.offline,
      readOnly: this.readOnly(),
      pending,
      applying: false,
    });
    // Only the image synchronisation learns that the storage is full; this connection runs none.
    const status: CloudSyncStatus = { state, pending, quotaExceeded: false };
    const text = JSON.stringify(status);
    if (text === this.lastStatus) return;
    this.lastStatus = text;
    this.options.onStatus(status);
  }

  /** One pending timer per key: a new one replaces it; none runs after `stop`. */
  private schedule(key: string, delayMs: number, action: () => void): void {
    this.cancel(key);
    this.timers.set(
      key,
      setTimeout(() => {
        this.timers.delete(key);
        if (!this.stopped) action();
      }, delayMs),
    );
  }

  private cancel(key: string): void {
    const timer = this.timers.get(key);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(key);
  }
}
