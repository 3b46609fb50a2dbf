/**
 * The structure of a project's sync. It keeps three copies in step: the project file's, the
 * shared "structure" document and the agreed base stored in the file. It brings into the file the
 * service's documents the file lacks (each on a channel of its own until it is in step) and
 * removes from the service the documents deleted in the structure.
 */
import * as Y from 'yjs';
import { documentDocName, type ReadyYDoc } from '../documents/documentRegistry';
import { documentRecordFromYDoc } from './sharedScripts';
import type { CloudStructure } from '../shell/cloudStructure';
import type { ProjectStructure } from '../shell/records';
import type { IncomingDocument } from '../shell/storageAdapter';
import type { ChannelSet } from './channelSet';
import { mayWrite } from './roles';
import type { ScriptSweep } from './scriptSweep';
import { cloudStructureFromProject, markPurged, pendingPurges, projectDocumentIds, readCloudStructure, writeCloudStructure } from './structureDocument';
import { MIRROR_ORIGIN, structureDocName, type SyncContext } from './syncContext';
import type { SyncChannel } from './syncChannel';

export const applyDelayMs = 150;

type RemoteMirror = { doc: Y.Doc; provider: SyncChannel };

export class StructureSync {
  /** The shared structure document, once opened. */
  handle: ReadyYDoc | null = null;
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
  private readonly purging = new Set<string>();

  constructor(
    private readonly context: SyncContext,
    private readonly channels: ChannelSet,
    private readonly scripts: ScriptSweep,
  ) {}

  /** Whether a pass is running. */
  get applying(): boolean {
    return this.applyRun !== null;
  }

  /** A service document the file lacks is pending until the file holds it. */
  pending(): number {
    return this.remoteMirrors.size;
  }

  /**
   * A role that may not change the structure writes nothing into its document: the service
   * refuses such changes, and the channel would never be in step again.
   */
  private mayWrite(): boolean {
    return mayWrite(this.context.options.role(), structureDocName);
  }

  /** The agreed base read from the file at the start. */
  setBase(base: CloudStructure | null): void {
    this.agreedBase = base;
    this.agreedBaseText = base === null ? '' : JSON.stringify(base);
  }

  /**
   * What changed in the file since the base (offline, or just before a crash) goes first, where
   * the document still holds the base's value.
   */
  catchUp(manifest: ProjectStructure | null): void {
    const doc = this.handle?.doc;
    const base = this.agreedBase;
    if (!doc || base === null || manifest === null || !this.mayWrite() || readCloudStructure(doc) === null) return;
    writeCloudStructure(doc, cloudStructureFromProject(manifest), { base, onlyWhereSyncUnchanged: true }, MIRROR_ORIGIN);
  }

  /** Whether the structure document holds the service's structure yet. */
  hasServiceStructure(): boolean {
    return this.handle !== null && readCloudStructure(this.handle.doc) !== null;
  }

  scheduleApply(): void {
    this.context.timers.schedule('apply', applyDelayMs, () => void this.runApply());
  }

  /** The local structure changed, by the user or by an apply. */
  onManifestChange(manifest: ProjectStructure | null): void {
    const structure = this.handle;
    const { context } = this;
    if (manifest === null || manifest.id !== context.options.projectId || !structure || context.isStopped()) return;
    const local = cloudStructureFromProject(manifest);
    const applied = this.lastApplied !== null && this.lastApplied.manifest === manifest ? this.lastApplied.structure : null;
    if (this.mayWrite()) writeCloudStructure(structure.doc, local, { base: this.agreedBase, applied }, MIRROR_ORIGIN);
    this.agreedBase = local;
    this.storeAgreedBase(local);
    if (this.channels.hasConnection) {
      this.scripts.follow(manifest);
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
    const { storage, projectId } = this.context.options;
    const persistence = this.handle?.persistence;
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
  runApply(): Promise<void> {
    const { context } = this;
    if (this.applyRun) {
      this.rerunRequested = true;
      return this.applyRun;
    }
    const run = (async () => {
      do {
        this.rerunRequested = false;
        await this.applyServiceStructure();
      } while (this.rerunRequested && !context.isStopped());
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
      context.emitStatus();
    });
    this.applyRun = tracked;
    context.emitStatus();
    return tracked;
  }

  /** One pass: the structure document and the service's documents the file lacks go into the file. */
  private async applyServiceStructure(): Promise<void> {
    const { context } = this;
    const manifest = context.ownManifest();
    const structure = this.handle;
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
      await context.options.workspace.getState().changeStructure(async (projectId) => {
        const answer = await context.options.storage.applyStructure({ projectId, structure: service, documents: incoming });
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
      if (!this.channels.hasConnection) return undefined;
      const doc = new Y.Doc();
      const provider = this.channels.open(documentDocName(documentId), doc, { awareness: false, kept: false });
      mirror = { doc, provider };
      this.remoteMirrors.set(documentId, mirror);
      doc.on('update', (_update: Uint8Array, origin: unknown) => {
        if (origin === provider) this.scheduleApply();
      });
      // An empty document sends no update; its first synchronisation also asks for a pass.
      provider.on('synced', () => this.scheduleApply());
      this.context.emitStatus();
    }
    if (!mirror.provider.isSynced) return undefined;
    const record = documentRecordFromYDoc(documentId, mirror.doc, title);
    if (!record) console.warn(`The service's screenplay ${documentId} holds no readable screenplay.`);
    return record;
  }

  dropRemoteMirror(documentId: string): void {
    const mirror = this.remoteMirrors.get(documentId);
    if (!mirror) return;
    this.remoteMirrors.delete(documentId);
    mirror.provider.destroy();
    mirror.doc.destroy();
    this.context.emitStatus();
  }

  /** The channel was dropped: the service document it carried is no longer awaited. */
  dropMirrorsOf(provider: SyncChannel): void {
    for (const [documentId, mirror] of this.remoteMirrors) if (mirror.provider === provider) this.dropRemoteMirror(documentId);
  }

  dropAllMirrors(): void {
    for (const id of [...this.remoteMirrors.keys()]) this.dropRemoteMirror(id);
  }

  /** Resolves once the running pass and the stores of the base have ended. */
  async settled(): Promise<void> {
    await this.applyRun?.catch(() => undefined);
    await this.baseSaveChain;
  }

  /** Removes from the service, one after the other, the documents tombstoned in the structure. */
  async purgeDeleted(): Promise<void> {
    const structure = this.handle;
    const { context } = this;
    if (!structure || !this.channels.get(structureDocName)?.isSynced || !this.mayWrite()) return;
    for (const documentId of pendingPurges(structure.doc)) {
      if (context.isStopped()) return;
      if (this.purging.has(documentId)) continue;
      this.purging.add(documentId);
      if (this.scripts.has(documentId)) this.scripts.close(documentId);
      try {
        await context.options.cloud.deleteDocument({ projectId: context.options.projectId, documentId });
        if (!context.isStopped()) markPurged(structure.doc, documentId, MIRROR_ORIGIN);
      } catch (failure) {
        console.warn('A deleted screenplay is still on the server; next time.', failure);
      } finally {
        this.purging.delete(documentId);
      }
    }
  }
}
