/**
 * The live mirror of one open cloud project: the coordinator of its parts. The connection and its
 * channels (channelSet), the structure (structureSync), the scripts and the sweep of closed ones
 * (scriptSweep), the images (imageSync), the chat, and one status record (syncStatus).
 * Single-threaded (UI loop); every awaiting step checks the stopped flag when it resumes.
 */
import { chatDocName, openYDoc, type ReadyYDoc } from '../documents/documentRegistry';
import { projectDocName } from '../documents/projectDoc';
import { storageOrigin } from '../documents/yDocPersistence';
import type { CloudStructure } from '../shell/cloudStructure';
import type { ProjectStructure } from '../shell/records';
import { ChannelSet } from './channelSet';
import { ImageSync } from './imageSync';
import { ScriptSweep } from './scriptSweep';
import { StructureSync } from './structureSync';
import { MIRROR_ORIGIN, structureDocName, SyncTimers, type ProjectSyncOptions, type SyncContext, type UpdateObserver } from './syncContext';
import { StatusReporter } from './syncStatus';

export { accessCheckAfterMs, offlineAfterMs, reattachAfterMs, reconnectSettings, retryAfterMs, ticketReuseMs } from './channelSet';
export { imageIdsOf, missingHoldMs, wantedPerCall } from './imageSync';
export { liveScriptLimit, resweepAfterMs, sweepBatch, sweepInStepMs } from './scriptSweep';
export { refreshDelayMs } from './scriptWriteBack';
export { applyDelayMs } from './structureSync';
export { MIRROR_ORIGIN, structureDocName, type ProjectSyncOptions, type SyncStorage, type SyncWorkspace } from './syncContext';
export { statusState, type CloudSyncState, type CloudSyncStatus, type StatusFlags, type SyncNetwork } from './syncStatus';

export class ProjectSync {
  private readonly options: ProjectSyncOptions;
  private stopped = false;
  private readonly timers = new SyncTimers(() => this.stopped);
  private readonly context: SyncContext;
  private readonly status: StatusReporter;
  private readonly channels: ChannelSet;
  private readonly images: ImageSync;
  private readonly scripts: ScriptSweep;
  private readonly structure: StructureSync;
  private project: ReadyYDoc | null = null;
  private chatDoc: ReadyYDoc | null = null;
  private chatOpening = false;
  /** The service deleted the chat: it is not attached again by this sync. */
  private chatDeleted = false;
  private stopWatchingWorkspace: () => void = () => undefined;
  private readonly stopObserving: (() => void)[] = [];

  constructor(options: ProjectSyncOptions) {
    this.options = options;
    this.status = new StatusReporter(options.onStatus);
    this.context = {
      options,
      now: options.now ?? Date.now,
      timers: this.timers,
      isStopped: () => this.stopped,
      emitStatus: () => this.emitStatus(),
      ownManifest: () => this.ownManifest(),
    };
    this.channels = new ChannelSet(this.context, {
      onReconnect: () => {
        // Back after a loss: what others changed in the swept scripts meanwhile is fetched again,
        // and a chat refused before is asked for again.
        this.scripts.resweep();
        this.openChat();
      },
      onConnected: () => this.images.scheduleSoon(),
      onSynced: (docName) => {
        if (docName === structureDocName) {
          void this.structure.purgeDeleted();
          this.structure.scheduleApply();
        } else if (docName === projectDocName) {
          this.images.schedule(0);
        }
      },
      onDropped: (provider) => this.structure.dropMirrorsOf(provider),
      onChatRefused: (deleted) => {
        if (deleted) this.chatDeleted = true;
        this.closeChat();
      },
      onDenied: () => this.applyRoleFilter(),
    });
    this.images = new ImageSync(this.context, this.channels, {
      project: () => this.project?.doc ?? null,
      scripts: () => this.scripts.imageIds(),
    });
    this.scripts = new ScriptSweep(this.context, this.channels, this.images, {
      onHeld: (documentId) => this.structure.dropRemoteMirror(documentId),
      onOpened: () => this.applyRoleFilter(),
    });
    this.structure = new StructureSync(this.context, this.channels, this.scripts);
  }

  async start(): Promise<void> {
    const { storage, projectId, workspace } = this.options;
    const structure = await openYDoc(storage, projectId, structureDocName);
    if (this.stopped) return structure.release();
    this.structure.handle = structure;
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
    this.structure.setBase(base);
    this.stopWatchingWorkspace = workspace.subscribe((next, previous) => {
      if (next.manifest !== previous.manifest) this.structure.onManifestChange(next.manifest);
      else if (next.session?.documentId !== previous.session?.documentId) this.scripts.editorScriptChanged();
    });

    this.structure.catchUp(this.ownManifest());
    if (this.structure.hasServiceStructure()) {
      await this.structure.runApply();
      if (this.stopped) return;
    }
    this.structure.onManifestChange(workspace.getState().manifest);
    this.observe(structure.doc, (_update, origin) => {
      if (origin !== MIRROR_ORIGIN && origin !== storageOrigin) this.structure.scheduleApply();
    });
    this.observe(project.doc, (_update, origin) => {
      this.images.forget(project.doc);
      if (origin !== storageOrigin && this.channels.hasConnection) this.images.scheduleSoon();
    });
    if (this.options.network === 'on') this.connect();
    this.emitStatus();
  }

  async stop(): Promise<void> {
    this.stopped = true;
    this.stopWatchingWorkspace();
    this.timers.clear();
    for (const unobserve of this.stopObserving.splice(0)) unobserve();
    this.structure.dropAllMirrors();
    this.channels.destroy();
    await this.structure.settled();
    this.scripts.releaseAll();
    for (const handle of [this.structure.handle, this.project, this.chatDoc]) handle?.release();
    this.structure.handle = this.project = this.chatDoc = null;
  }

  roleChanged(): void {
    this.applyRoleFilter();
    this.openChat();
    this.emitStatus();
  }

  teamChanged(): void {
    this.openChat();
    this.emitStatus();
  }

  private observe(doc: ReadyYDoc['doc'], observer: UpdateObserver): void {
    doc.on('update', observer);
    this.stopObserving.push(() => doc.off('update', observer));
  }

  /** The store's manifest when it is this project's. */
  private ownManifest(): ProjectStructure | null {
    const { manifest } = this.options.workspace.getState();
    return manifest !== null && manifest.id === this.options.projectId ? manifest : null;
  }

  private connect(): void {
    this.channels.connect();
    const structure = this.structure.handle;
    if (!structure || !this.project) return;
    this.channels.open(structureDocName, structure.doc, { awareness: true });
    this.channels.open(projectDocName, this.project.doc, { awareness: false });
    this.applyRoleFilter();
    const manifest = this.ownManifest();
    if (manifest !== null) this.scripts.follow(manifest);
    void this.structure.purgeDeleted();
    this.openChat();
  }

  /** Every open document under the role's filter. */
  private applyRoleFilter(): void {
    this.channels.applyRoleFilter([[structureDocName, this.structure.handle], [projectDocName, this.project], ...this.scripts.handles()]);
  }

  private openChat(): void {
    if (!this.options.chat() || !this.channels.hasConnection || this.stopped) return this.closeChat();
    if (this.chatDoc || this.chatOpening || this.chatDeleted) return;
    this.chatOpening = true;
    const docName = chatDocName(this.options.projectId);
    openYDoc(this.options.storage, this.options.projectId, docName).then(
      (handle) => {
        this.chatOpening = false;
        if (this.stopped || !this.channels.hasConnection || this.chatDoc || !this.options.chat()) return handle.release();
        this.chatDoc = handle;
        this.channels.open(docName, handle.doc, { awareness: false });
        this.emitStatus();
      },
      (error: unknown) => {
        this.chatOpening = false;
        console.error('The chat could not be opened for the sync.', error);
      },
    );
  }

  private closeChat(): void {
    this.channels.close(chatDocName(this.options.projectId));
    this.chatDoc?.release();
    this.chatDoc = null;
  }

  private emitStatus(): void {
    if (this.stopped) return;
    const { channels } = this;
    this.status.report(
      {
        network: this.options.network,
        denied: channels.denied,
        signedOut: channels.signedOut,
        connected: channels.connected,
        offline: channels.offline,
        readOnly: channels.readOnly(),
        pending: channels.pending() + this.structure.pending() + this.scripts.pending(),
        applying: this.structure.applying,
      },
      this.images.quotaExceeded,
    );
  }
}
