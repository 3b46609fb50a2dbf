/**
 * The live mirror of one open cloud project. It keeps three copies of the structure in step (the
 * project file's, the shared "structure" document and the agreed base stored in the file), keeps
 * every screenplay and its comments on a channel, writes screenplays changed by others back into
 * the file, removes deleted documents from the service and synchronises images.
 *
 * The connection: one shared WebSocket, one channel per Yjs document, each authorised with a
 * collaboration ticket. It reacts to refused channels, stores local changes of a document only
 * where the role may change it, and reports one status record.
 * Single-threaded (UI loop); every awaiting step checks the stopped flag when it resumes.
 */
import * as Y from 'yjs';
import {
  chatDocName,
  commentsDocName,
  documentDocName,
  documentDocNames,
  openYDoc,
  type ReadyYDoc,
} from '../documents/documentRegistry';
import { projectDocName } from '../documents/projectDoc';
import { storageOrigin, type YStorage } from '../documents/yDocPersistence';
import { defaultMetaForTitle, documentRecordFromYDoc, screenplayFromYDoc, seedScreenplayDoc } from '../editor/sharedDoc';
import { parseContent, serializeContent } from '../screenplay/content';
import { documentSummary, indexContent } from '../screenplay/sceneIndex';
import type { CloudStructure } from '../shell/cloudStructure';
import { toStorageError } from '../shell/errors';
import type { ProjectStructure, SaveDocumentInput } from '../shell/records';
import type { IncomingDocument, StorageAdapter } from '../shell/storageAdapter';
import { toCloudError } from './cloudError';
import type { CloudService } from './cloudService';
import type { SyncAssetsResult } from './records';
import { registerAwareness } from './presence';
import { mayWrite } from './roles';
import { cloudStructureFromProject, markPurged, pendingPurges, projectDocumentIds, readCloudStructure, writeCloudStructure } from './structureDocument';
import { hocuspocusChannels, WebSocketStatus, type ChannelFactory, type SyncChannel, type SyncConnection } from './syncChannel';
import { UnconfirmedChanges } from './unconfirmedChanges';

/** Origin of the changes that mirror documents carry into the local screenplays. */
export const MIRROR_ORIGIN: unique symbol = Symbol('cloud-mirror');

export const structureDocName = 'structure';

export type SyncNetwork = 'on' | 'signedOut' | 'otherAccount';
export type CloudSyncState = 'connecting' | 'syncing' | 'synced' | 'offline' | 'readOnly' | 'signedOut' | 'denied' | 'otherAccount';
export type CloudSyncStatus = { state: CloudSyncState; pending: number; quotaExceeded: boolean };

export type SyncStorage = YStorage &
  Pick<StorageAdapter, 'loadCloudBase' | 'saveCloudBase' | 'applyStructure' | 'loadDocument' | 'saveDocument'>;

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
  onReauthenticated?: () => void;
  onStatus: (status: CloudSyncStatus) => void;
  WebSocketPolyfill?: unknown;
  reconnectDelayMs?: number;
  /** The clock of the ticket reuse and of the missing images; tests move it. */
  now?: () => number;
  assetDelayMs?: number;
  projectionDelayMs?: number;
  /** Told the ids of images downloaded into the project file. */
  onAssets?: (assetIds: string[]) => void;
  /** The transport; Hocuspocus providers on one WebSocket unless a test hands in another. */
  channelFactory?: ChannelFactory;
};

export const ticketReuseMs = 60_000;
export const offlineAfterMs = 6000;
export const retryAfterMs = 5000;
export const reattachAfterMs = 200;
/** Closings and new authorisations of channels within this time lead to one `onReauthenticated`. */
export const accessCheckAfterMs = 50;
export const applyDelayMs = 150;
export const refreshDelayMs = 500;
/** An image the service reported missing is not asked for again within this time. */
export const missingHoldMs = 300_000;
/** The most image ids one `cloud_sync_assets` call takes. */
export const wantedPerCall = 5000;
/**
 * A project with more scripts than this keeps only the one open in the editor on a live channel;
 * the others are swept: a few at a time each is opened, brought in step, written back, and closed
 * again, so that a large series neither holds a shared document per script nor opens them all in
 * one go.
 */
export const liveScriptLimit = 24;
/** How many scripts are swept at once: each next one starts as soon as one ends. */
export const sweepBatch = 8;
/** The longest wait for a swept script's channel to come in step. */
export const sweepInStepMs = 30_000;
/** Swept scripts are brought in step again this long after the last sweep ended. */
export const resweepAfterMs = 120_000;

const imageIdRun = /(?<![0-9a-f])[0-9a-f]{64}(?![0-9a-f])/g;

/**
 * The image ids a document refers to: runs of exactly 64 lower-case hexadecimal characters in its
 * encoded state read one character per byte. The content is not interpreted.
 */
export function imageIdsOf(doc: Y.Doc): Set<string> {
  const bytes = Y.encodeStateAsUpdate(doc);
  let text = '';
  for (let at = 0; at < bytes.length; at += 8192) text += String.fromCharCode(...bytes.subarray(at, at + 8192));
  return new Set(text.match(imageIdRun) ?? []);
}

type RemoteMirror = { doc: Y.Doc; provider: SyncChannel };
type UpdateObserver = (update: Uint8Array, origin: unknown) => void;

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
  private readonly channels = new Map<string, SyncChannel>();
  private socket: SyncConnection | null = null;
  private connectedOnce = false;
  private offline = false;
  private denied = false;
  private signedOut = false;
  /** The kept channels authorised at least once, and each one's local changes the service has not confirmed. */
  private readonly authorisedOnce = new WeakSet<SyncChannel>();
  private readonly unconfirmed = new WeakMap<SyncChannel, UnconfirmedChanges>();
  private ticket: { text: string; at: number } | null = null;
  private ticketRequest: Promise<string> | null = null;
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private chatDoc: ReadyYDoc | null = null;
  private chatOpening = false;
  private lastStatus: string | null = null;

  // The structure.
  private agreedBase: CloudStructure | null = null;
  private agreedBaseText = '';
  private baseSaveChain: Promise<void> = Promise.resolve();
  private lastApplied: { manifest: ProjectStructure; structure: CloudStructure } | null = null;
  private lastApplyKey = '';
  /** The key of the pass in progress, and of the last pass that failed. */
  private applyingKey = '';
  private failedApplyKey: string | null = null;
  private applyRun: Promise<void> | null = null;
  private rerunRequested = false;
  private readonly remoteMirrors = new Map<string, RemoteMirror>();
  private stopWatchingWorkspace: () => void = () => undefined;
  private readonly stopObserving: (() => void)[] = [];

  // The documents.
  private readonly mirroredDocuments = new Map<string, 'opening' | ReadyYDoc>();
  private readonly commentHandles = new Map<string, ReadyYDoc>();
  private readonly updateObservers = new Map<string, UpdateObserver>();
  private readonly purging = new Set<string>();
  private readonly imageIdCache = new WeakMap<Y.Doc, Set<string>>();
  /** Swept scripts: those still to sweep, the ones in a sweep now, and each swept one's image ids. */
  private sweepQueue: string[] = [];
  private readonly sweeping = new Set<string>();
  private readonly sweptImageIds = new Map<string, Set<string>>();
  private sweepRun: Promise<void> | null = null;
  /** Scripts not swept once since the start: pending until they are. */
  private readonly unswept = new Set<string>();
  private readonly sweptOnce = new Set<string>();
  private readonly missingAssets = new Map<string, number>();
  private quotaExceeded = false;

  constructor(options: ProjectSyncOptions) {
    this.options = options;
    this.now = options.now ?? Date.now;
  }

  async start(): Promise<void> {
    const { storage, projectId, workspace } = this.options;
    const structure = await openYDoc(storage, projectId, structureDocName);
    if (this.stopped) return structure.release();
    this.structure = structure;
    const project = await openYDoc(storage, projectId, projectDocName);
    if (this.stopped) {
      project.release();
      return;
    }
    this.project = project;

    let base: CloudStructure | null = null;
    try {
      base = await storage.loadCloudBase(projectId);
    } catch (failure) {
      console.warn('The agreed structure could not be read.', failure);
    }
    if (this.stopped) return;
    this.agreedBase = base;
    this.agreedBaseText = base === null ? '' : JSON.stringify(base);
    this.stopWatchingWorkspace = workspace.subscribe((next, previous) => {
      if (next.manifest !== previous.manifest) this.onManifestChange(next.manifest);
      else if (next.session?.documentId !== previous.session?.documentId) this.editorScriptChanged();
    });

    // What changed in the file since the base (offline, or just before a crash) goes first, where
    // the document still holds the base's value.
    const manifest = this.ownManifest();
    if (base !== null && manifest !== null && this.mayWriteStructure() && readCloudStructure(structure.doc) !== null) {
      writeCloudStructure(structure.doc, cloudStructureFromProject(manifest), { base, onlyWhereSyncUnchanged: true }, MIRROR_ORIGIN);
    }
    if (readCloudStructure(structure.doc) !== null) {
      await this.runApply();
      if (this.stopped) return;
    }
    this.onManifestChange(workspace.getState().manifest);
    this.observe(structure.doc, (_update, origin) => {
      if (origin !== MIRROR_ORIGIN && origin !== storageOrigin) this.scheduleApply();
    });
    this.observe(project.doc, (_update, origin) => {
      this.imageIdCache.delete(project.doc);
      if (origin !== storageOrigin && this.socket) this.scheduleAssets(this.assetDelayMs());
    });
    if (this.options.network === 'on') this.connect();
    this.emitStatus();
  }

  async stop(): Promise<void> {
    this.stopped = true;
    this.stopWatchingWorkspace();
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
    for (const unobserve of this.stopObserving.splice(0)) unobserve();
    for (const provider of this.channels.values()) provider.destroy();
    this.channels.clear();
    for (const id of [...this.remoteMirrors.keys()]) this.dropRemoteMirror(id);
    this.socket?.destroy();
    this.socket = null;
    await this.applyRun?.catch(() => undefined);
    await this.baseSaveChain;
    for (const [id, held] of this.mirroredDocuments) {
      if (held === 'opening') continue;
      const observer = this.updateObservers.get(id);
      if (observer) held.doc.off('update', observer);
      held.release();
    }
    this.mirroredDocuments.clear();
    this.updateObservers.clear();
    for (const handle of this.commentHandles.values()) handle.release();
    this.commentHandles.clear();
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

  private observe(doc: Y.Doc, observer: UpdateObserver): void {
    doc.on('update', observer);
    this.stopObserving.push(() => doc.off('update', observer));
  }

  /** The store's manifest when it is this project's. */
  private ownManifest(): ProjectStructure | null {
    const { manifest } = this.options.workspace.getState();
    return manifest !== null && manifest.id === this.options.projectId ? manifest : null;
  }

  /**
   * A role that may not change the structure writes nothing into its document: the service
   * refuses such changes, and the channel would never be in step again.
   */
  private mayWriteStructure(): boolean {
    return mayWrite(this.options.role(), structureDocName);
  }

  private assetDelayMs(): number {
    return this.options.assetDelayMs ?? 3000;
  }

  private scheduleApply(): void {
    this.schedule('apply', applyDelayMs, () => void this.runApply());
  }

  private scheduleAssets(delayMs: number): void {
    this.schedule('assets', delayMs, () => void this.syncImages());
  }

  // ---- The structure ----

  /** The local structure changed, by the user or by an apply. */
  private onManifestChange(manifest: ProjectStructure | null): void {
    const structure = this.structure;
    if (manifest === null || manifest.id !== this.options.projectId || !structure || this.stopped) return;
    const local = cloudStructureFromProject(manifest);
    const applied = this.lastApplied !== null && this.lastApplied.manifest === manifest ? this.lastApplied.structure : null;
    if (this.mayWriteStructure()) writeCloudStructure(structure.doc, local, { base: this.agreedBase, applied }, MIRROR_ORIGIN);
    this.agreedBase = local;
    this.storeAgreedBase(local);
    if (this.socket) {
      this.syncMirrors(manifest);
      void this.purgeDeleted();
    }
  }

  /**
   * Stores one base after the other. The text is taken before the store succeeds; a failed store
   * forgets it, so that the next base stores again even when it is equal.
   */
  private storeAgreedBase(base: CloudStructure): void {
    const text = JSON.stringify(base);
    if (text === this.agreedBaseText) return;
    this.agreedBaseText = text;
    const { storage, projectId } = this.options;
    const persistence = this.structure?.persistence;
    this.baseSaveChain = this.baseSaveChain.then(async () => {
      try {
        await persistence?.flush();
        await storage.saveCloudBase(projectId, base);
      } catch (failure) {
        console.warn('The agreed structure could not be stored.', failure);
        if (this.agreedBaseText === text) this.agreedBaseText = '';
      }
    });
  }

  /** Applies the structure document until no rerun is asked for; one run at a time. */
  private runApply(): Promise<void> {
    if (this.applyRun) {
      this.rerunRequested = true;
      return this.applyRun;
    }
    const run = (async () => {
      do {
        this.rerunRequested = false;
        await this.applyServiceStructure();
      } while (this.rerunRequested && !this.stopped);
    })().then(
      () => {
        this.failedApplyKey = null;
      },
      (failure: unknown) => {
        console.error('The cloud structure could not be applied.', failure);
        // A change that arrived during the failed pass gets one more pass, unless the service's
        // structure is refused again with the same key, so that a lasting refusal cannot loop.
        const repeated = this.failedApplyKey === this.applyingKey;
        this.failedApplyKey = this.applyingKey;
        if (this.rerunRequested && !repeated) this.scheduleApply();
        this.rerunRequested = false;
      },
    );
    const tracked = run.finally(() => {
      if (this.applyRun === tracked) this.applyRun = null;
      this.emitStatus();
    });
    this.applyRun = tracked;
    this.emitStatus();
    return tracked;
  }

  /** One pass: the structure document and the service's documents the file lacks go into the file. */
  private async applyServiceStructure(): Promise<void> {
    const manifest = this.ownManifest();
    const structure = this.structure;
    if (!structure || manifest === null) return;
    const service = readCloudStructure(structure.doc);
    if (service === null) return;
    const localIds = new Set(projectDocumentIds(manifest));
    for (const entry of service.documents) if (entry.deleted) this.dropRemoteMirror(entry.id);
    const incoming: IncomingDocument[] = [];
    for (const entry of service.documents) {
      if (entry.deleted || localIds.has(entry.id)) continue;
      const record = this.remoteMirror(entry.id, entry.title);
      if (record) incoming.push(record);
    }
    const key = JSON.stringify([service, incoming.map((record) => record.id)]);
    if (key === this.lastApplyKey) return;
    this.applyingKey = key;
    try {
      await this.options.workspace.getState().changeStructure(async (projectId) => {
        const answer = await this.options.storage.applyStructure({ projectId, structure: service, documents: incoming });
        this.lastApplied = { manifest: answer, structure: service };
        return answer;
      });
    } finally {
      this.lastApplied = null;
    }
    this.lastApplyKey = key;
  }

  /**
   * A service document the file lacks, on a channel of its own kept out of the channel map (the
   * back end stores documents only for those the file holds). Its record once the channel is in step.
   */
  private remoteMirror(documentId: string, title: string): IncomingDocument | undefined {
    let mirror = this.remoteMirrors.get(documentId);
    if (!mirror) {
      if (!this.socket) return undefined;
      const doc = new Y.Doc();
      const provider = this.openChannel(documentDocName(documentId), doc, false, false);
      mirror = { doc, provider };
      this.remoteMirrors.set(documentId, mirror);
      doc.on('update', (_update: Uint8Array, origin: unknown) => {
        if (origin === provider) this.scheduleApply();
      });
      // An empty document sends no update; its first synchronisation also asks for a pass.
      provider.on('synced', () => this.scheduleApply());
      this.emitStatus();
    }
    if (!mirror.provider.isSynced) return undefined;
    const record = documentRecordFromYDoc(documentId, mirror.doc, title);
    if (!record) console.warn(`The service's screenplay ${documentId} holds no readable screenplay.`);
    return record;
  }

  private dropRemoteMirror(documentId: string): void {
    const mirror = this.remoteMirrors.get(documentId);
    if (!mirror) return;
    this.remoteMirrors.delete(documentId);
    mirror.provider.destroy();
    mirror.doc.destroy();
    this.emitStatus();
  }

  // ---- The documents ----

  /** The script open in the editor goes on a live channel, the one before it back to the sweep. */
  private editorScriptChanged(): void {
    const manifest = this.ownManifest();
    if (manifest !== null && this.socket && !this.stopped) this.syncMirrors(manifest);
  }

  /** The scripts kept on live channels: all of a small project, else the one open in the editor. */
  private liveIds(ids: string[]): Set<string> {
    if (ids.length <= liveScriptLimit) return new Set(ids);
    const editing = this.options.workspace.getState().session?.documentId;
    return new Set(editing !== undefined && ids.includes(editing) ? [editing] : []);
  }

  private syncMirrors(manifest: ProjectStructure): void {
    const listed = projectDocumentIds(manifest);
    const ids = new Set(listed);
    const live = this.liveIds(listed);
    for (const id of live) if (!this.mirroredDocuments.has(id)) void this.openMirror(id);
    for (const [id, held] of [...this.mirroredDocuments]) {
      if (held !== 'opening' && !live.has(id) && !this.sweeping.has(id)) this.closeMirror(id);
    }
    for (const id of this.sweptImageIds.keys()) if (!ids.has(id)) this.sweptImageIds.delete(id);
    for (const id of this.unswept) if (!ids.has(id)) this.unswept.delete(id);
    const queued = new Set(this.sweepQueue);
    for (const id of listed) {
      if (live.has(id) || queued.has(id) || this.sweeping.has(id) || this.sweptImageIds.has(id)) continue;
      this.sweepQueue.push(id);
      if (!this.sweptOnce.has(id)) this.unswept.add(id);
    }
    this.sweepQueue = this.sweepQueue.filter((id) => ids.has(id) && !live.has(id));
    if (this.sweepQueue.length > 0) this.startSweep();
  }

  /**
   * Sweeps the queued scripts a few at a time, a new one as soon as one is done (a slow one holds
   * back no others), yielding after each; one sweep at a time.
   */
  private startSweep(): void {
    if (this.sweepRun || !this.socket || this.stopped) return;
    this.cancel('resweep');
    const lane = async () => {
      while (this.sweepQueue.length > 0 && this.socket && !this.stopped) {
        await this.sweepOne(this.sweepQueue.shift()!);
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    };
    const run = Promise.all(Array.from({ length: sweepBatch }, lane)).then(() => undefined);
    const tracked = run
      .catch((failure: unknown) => console.error('The scripts could not be swept.', failure))
      .finally(() => {
        if (this.sweepRun === tracked) this.sweepRun = null;
        if (this.stopped) return;
        if (this.sweepQueue.length > 0) this.startSweep();
        else {
          this.schedule('resweep', resweepAfterMs, () => this.resweep());
          this.scheduleAssets(this.assetDelayMs());
        }
        this.emitStatus();
      });
    this.sweepRun = tracked;
    this.emitStatus();
  }

  /** Every swept script again: what others changed in them meanwhile reaches the file. */
  private resweep(): void {
    const manifest = this.ownManifest();
    if (!manifest || !this.socket) return;
    this.sweptImageIds.clear();
    this.syncMirrors(manifest);
  }

  /** One script: opened, in step with the service, written back when the service changed it, closed. */
  private async sweepOne(documentId: string): Promise<void> {
    const manifest = this.ownManifest();
    if (this.stopped || !this.socket || manifest === null || this.mirroredDocuments.has(documentId)) return;
    if (!projectDocumentIds(manifest).includes(documentId)) return;
    this.sweeping.add(documentId);
    try {
      await this.openMirror(documentId);
      const held = this.mirroredDocuments.get(documentId);
      if (held === undefined || held === 'opening') return;
      const channels = documentDocNames(documentId).map((docName) => this.channels.get(docName));
      await Promise.all(channels.map((channel) => channel && this.inStep(channel)));
      if (this.stopped || this.mirroredDocuments.get(documentId) !== held) return;
      if (this.timers.has(`projection:${documentId}`)) {
        this.cancel(`projection:${documentId}`);
        await this.writeBackScreenplay(documentId);
      }
      if (this.stopped || this.mirroredDocuments.get(documentId) !== held) return;
      this.sweptImageIds.set(documentId, new Set(this.cachedImageIds(held.doc)));
      const current = this.ownManifest();
      if (current === null || !this.liveIds(projectDocumentIds(current)).has(documentId)) this.closeMirror(documentId, true);
    } finally {
      this.sweeping.delete(documentId);
      this.unswept.delete(documentId);
      this.sweptOnce.add(documentId);
    }
  }

  /** Resolves once the channel is in step with nothing unconfirmed, is gone, or after the longest wait. */
  private inStep(channel: SyncChannel): Promise<void> {
    return new Promise((done) => {
      let ended = false;
      const check = () => {
        if (ended) return;
        const gone = this.stopped || ![...this.channels.values()].includes(channel);
        if (!gone && !(channel.isSynced && !channel.hasUnsyncedChanges)) return;
        ended = true;
        clearTimeout(timer);
        done();
      };
      const timer = setTimeout(() => {
        check();
        if (!ended) {
          ended = true;
          done();
        }
      }, sweepInStepMs);
      channel.on('synced', check);
      channel.on('unsyncedChanges', check);
      channel.on('destroy', check);
      check();
    });
  }

  private async openMirror(documentId: string): Promise<void> {
    const { storage, projectId } = this.options;
    this.mirroredDocuments.set(documentId, 'opening');
    this.emitStatus();
    const forget = () => {
      if (this.mirroredDocuments.get(documentId) === 'opening') this.mirroredDocuments.delete(documentId);
      this.emitStatus();
    };
    let handle: ReadyYDoc | null = null;
    try {
      handle = await openYDoc(storage, projectId, documentDocName(documentId));
      if (handle.isNew) {
        // A screenplay without a stored state is filled once from its content, before the service sees it.
        const stored = await storage.loadDocument(projectId, documentId);
        const parsed = parseContent(stored.contentJson);
        if (!parsed.ok) throw new Error(`Screenplay ${documentId} cannot be read.`);
        await handle.initialize((doc) => seedScreenplayDoc(doc, parsed.document));
      }
    } catch (failure) {
      console.error('A screenplay could not be opened for the sync.', failure);
      handle?.release();
      forget();
      return;
    }
    const manifest = this.ownManifest();
    const listed = manifest !== null && projectDocumentIds(manifest).includes(documentId);
    if (this.stopped || !this.socket || !listed || this.mirroredDocuments.get(documentId) !== 'opening') {
      handle.release();
      forget();
      return;
    }
    this.mirroredDocuments.set(documentId, handle);
    this.dropRemoteMirror(documentId);
    const docName = documentDocName(documentId);
    const provider = this.openChannel(docName, handle.doc, false);
    this.channels.set(docName, provider);
    const doc = handle.doc;
    const observer: UpdateObserver = (_update, origin) => {
      this.imageIdCache.delete(doc);
      if (origin === storageOrigin) return;
      this.scheduleAssets(this.assetDelayMs());
      if (origin === provider) this.scheduleWriteBack(documentId);
    };
    doc.on('update', observer);
    this.updateObservers.set(documentId, observer);
    this.applyRoleFilter();
    this.emitStatus();
    await this.openComments(documentId);
  }

  private async openComments(documentId: string): Promise<void> {
    let handle: ReadyYDoc;
    try {
      handle = await openYDoc(this.options.storage, this.options.projectId, commentsDocName(documentId));
    } catch (failure) {
      console.error('The comments of a screenplay could not be opened for the sync.', failure);
      return;
    }
    const held = this.mirroredDocuments.get(documentId);
    if (this.stopped || !this.socket || held === undefined || held === 'opening' || this.commentHandles.has(documentId)) {
      handle.release();
      return;
    }
    this.commentHandles.set(documentId, handle);
    const docName = commentsDocName(documentId);
    this.channels.set(docName, this.openChannel(docName, handle.doc, false));
    this.applyRoleFilter();
    this.emitStatus();
  }

  /** `swept`: its documents close at once instead of staying loaded for a while. */
  private closeMirror(documentId: string, swept = false): void {
    for (const docName of documentDocNames(documentId)) {
      this.channels.get(docName)?.destroy();
      this.channels.delete(docName);
    }
    this.commentHandles.get(documentId)?.release({ closeNow: swept });
    this.commentHandles.delete(documentId);
    const held = this.mirroredDocuments.get(documentId);
    if (held !== undefined && held !== 'opening') {
      const observer = this.updateObservers.get(documentId);
      if (observer) held.doc.off('update', observer);
      this.imageIdCache.delete(held.doc);
      held.release({ closeNow: swept });
    }
    this.updateObservers.delete(documentId);
    this.mirroredDocuments.delete(documentId);
    this.cancel(`projection:${documentId}`);
    this.emitStatus();
  }

  private scheduleWriteBack(documentId: string): void {
    this.schedule(`projection:${documentId}`, this.options.projectionDelayMs ?? 1500, () => void this.writeBackScreenplay(documentId));
  }

  /** Writes a screenplay changed through the service into the file; never the one the editor has open. */
  private async writeBackScreenplay(documentId: string): Promise<void> {
    const { storage, projectId, workspace } = this.options;
    const held = this.mirroredDocuments.get(documentId);
    const editing = () => workspace.getState().session?.documentId === documentId;
    if (held === undefined || held === 'opening' || editing()) return;
    try {
      const stored = await storage.loadDocument(projectId, documentId);
      if (this.stopped || this.mirroredDocuments.get(documentId) !== held || editing()) return;
      const parsed = parseContent(stored.contentJson);
      const meta = parsed.ok ? parsed.document.meta : defaultMetaForTitle(stored.title);
      const read = screenplayFromYDoc(held.doc, meta);
      if (!read.ok) return;
      const contentJson = serializeContent(read.content);
      if (contentJson === stored.contentJson) return;
      // The JSON follows the stored shared document, never goes ahead of it: tried again later
      // while the document cannot be stored.
      try {
        await held.persistence.flush();
      } catch (failure) {
        if (!this.stopped && this.mirroredDocuments.get(documentId) === held) this.scheduleWriteBack(documentId);
        throw failure;
      }
      if (this.stopped || this.mirroredDocuments.get(documentId) !== held || editing()) return;
      const save = (baseRevision: number): SaveDocumentInput => ({
        projectId,
        documentId,
        baseRevision,
        contentJson,
        contentVersion: 1,
        summary: documentSummary(indexContent(read.content)),
        autoSnapshotIntervalMs: 0,
      });
      try {
        await storage.saveDocument(save(stored.revision));
      } catch (failure) {
        if (toStorageError(failure).code !== 'revision_conflict') throw failure;
        const again = await storage.loadDocument(projectId, documentId);
        if (this.stopped || editing()) return;
        await storage.saveDocument(save(again.revision));
      }
      this.schedule('refresh', refreshDelayMs, () => void workspace.getState().refresh());
    } catch (failure) {
      console.warn('The JSON of a synced screenplay could not be written.', failure);
    }
  }

  /** Removes from the service, one after the other, the documents tombstoned in the structure. */
  private async purgeDeleted(): Promise<void> {
    const structure = this.structure;
    if (!structure || !this.channels.get(structureDocName)?.isSynced || !this.mayWriteStructure()) return;
    for (const documentId of pendingPurges(structure.doc)) {
      if (this.stopped) return;
      if (this.purging.has(documentId)) continue;
      this.purging.add(documentId);
      if (this.mirroredDocuments.has(documentId)) this.closeMirror(documentId);
      try {
        await this.options.cloud.deleteDocument({ projectId: this.options.projectId, documentId });
        if (!this.stopped) markPurged(structure.doc, documentId, MIRROR_ORIGIN);
      } catch (failure) {
        console.warn('A deleted screenplay is still on the server; next time.', failure);
      } finally {
        this.purging.delete(documentId);
      }
    }
  }

  private cachedImageIds(doc: Y.Doc): Set<string> {
    let ids = this.imageIdCache.get(doc);
    if (!ids) {
      ids = imageIdsOf(doc);
      this.imageIdCache.set(doc, ids);
    }
    return ids;
  }

  /** Uploads the images the service lacks and fetches the wanted ones the file lacks. */
  private async syncImages(): Promise<void> {
    if (!this.socket || this.denied || this.signedOut || this.offline || !this.project) return;
    const ids = new Set(this.cachedImageIds(this.project.doc));
    // A script in a sweep gives its ids when the sweep has it in step, each in a task of its own.
    for (const [documentId, held] of this.mirroredDocuments) {
      if (held !== 'opening' && !this.sweeping.has(documentId)) for (const id of this.cachedImageIds(held.doc)) ids.add(id);
    }
    for (const swept of this.sweptImageIds.values()) for (const id of swept) ids.add(id);
    const now = this.now();
    const wanted = [...ids].filter((id) => {
      const reported = this.missingAssets.get(id);
      return reported === undefined || now - reported > missingHoldMs;
    });
    const merged: Pick<SyncAssetsResult, 'downloaded' | 'missing' | 'quotaExceeded'> = { downloaded: [], missing: [], quotaExceeded: false };
    let failure: unknown = null;
    let answered = false;
    // The back end takes a limited list per call: slices one after the other, ending at the first failure.
    for (let at = 0; at === 0 || at < wanted.length; at += wantedPerCall) {
      try {
        const result = await this.options.cloud.syncAssets({ projectId: this.options.projectId, wanted: wanted.slice(at, at + wantedPerCall) });
        answered = true;
        merged.downloaded.push(...result.downloaded);
        merged.missing.push(...result.missing);
        merged.quotaExceeded ||= result.quotaExceeded;
      } catch (caught) {
        failure = caught;
        break;
      }
      if (this.stopped) return;
    }
    if (this.stopped) return;
    for (const id of merged.missing) this.missingAssets.set(id, now);
    if (merged.downloaded.length > 0) this.options.onAssets?.(merged.downloaded);
    if (answered && merged.quotaExceeded !== this.quotaExceeded) {
      this.quotaExceeded = merged.quotaExceeded;
      this.emitStatus();
    }
    if (failure !== null) console.warn('Images could not be synced; next time.', failure);
  }

  private connect(): void {
    const delay = this.options.reconnectDelayMs ?? 1000;
    const connect = this.options.channelFactory ?? hocuspocusChannels;
    const socket = connect({ url: this.options.syncUrl, WebSocketPolyfill: this.options.WebSocketPolyfill, ...reconnectSettings(delay) });
    this.socket = socket;
    socket.on('maxAttemptsFailed', ({ error }: { error: unknown }) => console.error('The sync gave up connecting.', error));
    socket.on('status', ({ status }: { status: WebSocketStatus }) => {
      if (status === WebSocketStatus.Connected) {
        // Back after a loss: what others changed in the swept scripts meanwhile is fetched again.
        if (this.offline) this.resweep();
        this.connectedOnce = true;
        this.offline = false;
        this.cancel('offline');
        this.scheduleAssets(this.assetDelayMs());
      } else if (this.connectedOnce) {
        this.offline = true;
        // A service that went away may have forgotten its tickets: the channels' next
        // authorisation asks for a fresh one instead of being refused and waiting 5 s.
        this.ticket = null;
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
    const manifest = this.ownManifest();
    if (manifest !== null) this.syncMirrors(manifest);
    void this.purgeDeleted();
    this.openChat();
  }

  private openChannel(docName: string, doc: Y.Doc, awareness: boolean, kept = true): SyncChannel {
    const socket = this.socket;
    if (!socket) throw new Error('No sync connection.');
    // A kept channel's document is the user's: what the role may not write is taken back and never sent.
    const changes = kept ? new UnconfirmedChanges(doc) : null;
    const provider = socket.channel({
      name: `${this.options.projectId}/${docName}`,
      document: doc,
      // The provider turns a failed ticket request into a refusal of the channel.
      token: () => this.currentTicket(),
      awareness,
      publishes: () => !changes?.refused,
    });
    if (changes) {
      this.unconfirmed.set(provider, changes);
      const confirm = () => {
        if (provider.isSynced && !provider.hasUnsyncedChanges) changes.confirm();
      };
      provider.on('synced', confirm);
      provider.on('unsyncedChanges', confirm);
      provider.on('destroy', () => changes.destroy());
    }
    provider.on('synced', () => {
      if (docName === structureDocName) {
        void this.purgeDeleted();
        this.scheduleApply();
      } else if (docName === projectDocName) {
        this.scheduleAssets(0);
      }
      this.emitStatus();
    });
    provider.on('unsyncedChanges', () => this.emitStatus());
    provider.on('authenticated', () => {
      // Authorised again (after a reconnection, or after the service closed it alone): the role may
      // have changed with it.
      if (kept && this.authorisedOnce.has(provider)) this.accessMayHaveChanged();
      if (kept) this.authorisedOnce.add(provider);
      this.emitStatus();
    });
    provider.on('authenticationFailed', ({ reason }: { reason: string }) => this.handleAuthFailure(docName, provider, reason, kept));
    provider.on('close', () => {
      if (this.stopped || this.socket?.status !== WebSocketStatus.Connected) return;
      // Closed alone while the connection stays up: the service changed what this account may do.
      if (kept) this.accessMayHaveChanged();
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

  /** One `onReauthenticated` for a burst of closed and authorised channels: the host reads the role again. */
  private accessMayHaveChanged(): void {
    this.schedule('access', accessCheckAfterMs, () => this.options.onReauthenticated?.());
  }

  /** Opens a refused or closed channel again on the same connection. */
  private attachAgain(provider: SyncChannel): void {
    if (!this.socket || provider.isAuthenticated) return;
    this.socket.reattach(provider);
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

  private dropChannel(docName: string, provider: SyncChannel, kept: boolean): void {
    provider.destroy();
    if (kept && this.channels.get(docName) === provider) this.channels.delete(docName);
    for (const [documentId, mirror] of this.remoteMirrors) if (mirror.provider === provider) this.dropRemoteMirror(documentId);
    this.emitStatus();
  }

  private handleAuthFailure(docName: string, provider: SyncChannel, reason: string, kept: boolean): void {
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
      // Cut off, the project goes on on this device alone: what is typed now is stored, and a
      // later sync brings it to the service.
      this.applyRoleFilter();
      return;
    }
    this.ticket = null;
    this.emitStatus();
    if (!this.signedOut) this.schedule(`retry:${docName}`, retryAfterMs, () => this.attachAgain(provider));
  }

  /**
   * Local changes reach the file and the service only where the role may write. Elsewhere the file
   * stores only what the service sends, and local changes are taken back and never sent: first
   * those the service has not confirmed (stored as they were), then each new one.
   */
  private applyRoleFilter(): void {
    const role = this.options.role();
    const handles: [string, ReadyYDoc | null][] = [
      [structureDocName, this.structure],
      [projectDocName, this.project],
    ];
    for (const [documentId, held] of this.mirroredDocuments) if (held !== 'opening') handles.push([documentDocName(documentId), held]);
    for (const [documentId, held] of this.commentHandles) handles.push([commentsDocName(documentId), held]);
    for (const [docName, handle] of handles) {
      if (!handle) continue;
      const provider = this.channels.get(docName);
      const changes = provider && this.unconfirmed.get(provider);
      if (mayWrite(role, docName) || !provider) {
        if (changes?.refuse(false) && provider) this.socket?.reattach(provider);
        handle.persistence.acceptOnly(null);
      } else {
        changes?.refuse(true);
        handle.persistence.acceptOnly((origin) => origin === provider);
      }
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
    // What a channel whose changes are refused sends (the take-backs) the service never confirms.
    for (const provider of this.channels.values()) {
      if (!provider.isSynced || (provider.hasUnsyncedChanges && !this.unconfirmed.get(provider)?.refused)) pending += 1;
    }
    // A service document the file lacks is pending until the file holds it; so is one still opening.
    pending += this.remoteMirrors.size;
    for (const held of this.mirroredDocuments.values()) if (held === 'opening') pending += 1;
    // A script not swept since the start has not been in step yet.
    for (const id of this.unswept) if (!this.mirroredDocuments.has(id)) pending += 1;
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
      applying: this.applyRun !== null,
    });
    const status: CloudSyncStatus = { state, pending, quotaExceeded: this.quotaExceeded };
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
