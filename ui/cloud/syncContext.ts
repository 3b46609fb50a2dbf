/**
 * What the parts of a project's sync share: its options, the workspace's manifest, one set of
 * keyed timers and the stopped flag. Single-threaded (UI loop).
 */
import type { ProjectStructure } from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';
import type { YStorage } from '../documents/yDocPersistence';
import type { CloudService } from './cloudService';
import type { CloudSyncStatus, SyncNetwork } from './syncStatus';
import type { ChannelFactory } from './syncChannel';

/** Origin of the changes that mirror documents carry into the local screenplays. */
export const MIRROR_ORIGIN: unique symbol = Symbol('cloud-mirror');

export const structureDocName = 'structure';

export type SyncStorage = YStorage &
  Pick<StorageAdapter, 'loadCloudBase' | 'saveCloudBase' | 'applyStructure' | 'loadDocument' | 'saveDocument' | 'loadYDocs' | 'loadYDocHeads'>;

type SyncWorkspaceState = {
  projectId: string | null;
  manifest: ProjectStructure | null;
  session: { documentId?: string } | null;
  changeStructure(operation: (projectId: string) => Promise<ProjectStructure>): Promise<ProjectStructure>;
  refresh(): Promise<void>;
};

/** What the sync uses of the workspace store. */
export type SyncWorkspace = {
  getState(): SyncWorkspaceState;
  subscribe(listener: (state: SyncWorkspaceState, previous: SyncWorkspaceState) => void): () => void;
};

export type ProjectSyncOptions = {
  storage: SyncStorage;
  workspace: SyncWorkspace;
  cloud: Pick<CloudService, 'ticket' | 'deleteDocument' | 'syncAssets'>;
  projectId: string;
  syncUrl: string;
  network: SyncNetwork;
  role: () => string | null;
  chat: () => boolean;
  /** The role may have changed: read it again; a promise tells when that is done. */
  onReauthenticated?: () => void | Promise<unknown>;
  onStatus: (status: CloudSyncStatus) => void;
  WebSocketPolyfill?: unknown;
  reconnectDelayMs?: number;
  /** The clock of the ticket reuse and of the missing images; tests move it. */
  now?: () => number;
  assetDelayMs?: number;
  projectionDelayMs?: number;
  /**
   * Told when lines this device deleted while its role allowed it came back, because someone else
   * changed them before the deletion could go out: the document's name and how many lines.
   */
  onRestored?: (docName: string, lines: number) => void;
  /** Told the ids of images downloaded into the project file. */
  onAssets?: (assetIds: string[]) => void;
  /** The transport; Hocuspocus providers on one WebSocket unless a test hands in another. */
  channelFactory?: ChannelFactory;
};

export type UpdateObserver = (update: Uint8Array, origin: unknown) => void;

/** One pending timer per key: a new one replaces it; none runs once stopped. */
export class SyncTimers {
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(private readonly stopped: () => boolean) {}

  schedule(key: string, delayMs: number, action: () => void): void {
    this.cancel(key);
    this.timers.set(
      key,
      setTimeout(() => {
        this.timers.delete(key);
        if (!this.stopped()) action();
      }, delayMs),
    );
  }

  cancel(key: string): void {
    const timer = this.timers.get(key);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(key);
  }

  has(key: string): boolean {
    return this.timers.has(key);
  }

  clear(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
  }
}

export type SyncContext = {
  readonly options: ProjectSyncOptions;
  readonly now: () => number;
  readonly timers: SyncTimers;
  isStopped(): boolean;
  emitStatus(): void;
  /** The store's manifest when it is this project's. */
  ownManifest(): ProjectStructure | null;
};
