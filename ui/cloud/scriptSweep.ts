/**
 * The scripts of a project's sync and their comments. A small project keeps every script on a
 * live channel; a larger one only the script open in the editor, and sweeps the others: a few at
 * a time each is brought in step, written back when the service changed it, and closed again, so
 * that a large series neither holds a shared document per script nor opens them all in one go. A
 * swept script is first brought in step from its stored bytes, one without a stored state from
 * the update that filled it from its content; only one the service changed is loaded into its
 * document. Where the back end reads the stored states' heads (their state vectors and
 * deletions), a script and its comments stored without a log are first compared with the service
 * from those alone: nothing of an unchanged script is loaded or read; any news sends the script
 * on to its bytes.
 */
import { commentsDocName, documentDocName, documentDocNames, openYDoc, yDocLoaded, type ReadyYDoc } from '../documents/documentRegistry';
import * as Y from 'yjs';
import { rememberCast } from '../documents/scriptCasts';
import { storageOrigin } from '../documents/yDocPersistence';
import { seedScreenplayDoc } from './sharedScripts';
import { parseContent } from '../screenplay/content';
import type { ProjectStructure } from '../shell/records';
import type { YDocHead } from '../shell/storageAdapter';
import type { ChannelSet } from './channelSet';
import { imageIdsIn, type ImageSync } from './imageSync';
import { mayWrite } from './roles';
import { emptyUpdate, storedOutcome, storedUpdate, type StoredChannel } from './storedSync';
import { writeBackScreenplay } from './scriptWriteBack';
import { projectDocumentIds } from './structureDocument';
import type { SyncContext, UpdateObserver } from './syncContext';
import type { SyncChannel } from './syncChannel';

/** A project with more scripts than this keeps only the one open in the editor on a live channel. */
export const liveScriptLimit = 24;
/** How many scripts are swept at once: each next one starts as soon as one ends. */
export const sweepBatch = 8;
/** The longest wait for a swept script's channel to come in step. */
export const sweepInStepMs = 30_000;
/** How many scripts' heads one call asks for: the script and its comments each, 16 names. */
export const headsPerCall = 8;
/**
 * The longest a script's head fetched with another's is used for (ms): well within the time a
 * script opened meanwhile stays loaded after it is let go, so that no write since goes unseen.
 */
export const headsFreshMs = 1000;
/** Swept scripts are brought in step again this long after the last sweep ended. */
export const resweepAfterMs = 120_000;

export type ScriptEvents = {
  /** A script's document (or its stored bytes) is held, just before its channel opens. */
  onHeld(documentId: string): void;
  /** A script's channels opened: the role's filter covers them. */
  onOpened(documentId: string): void;
};

export class ScriptSweep {
  private readonly mirrored = new Map<string, 'opening' | ReadyYDoc>();
  private readonly comments = new Map<string, ReadyYDoc>();
  private readonly observers = new Map<string, UpdateObserver>();
  /** Swept scripts: those still to sweep, the ones in a sweep now, and each swept one's image ids. */
  private queue: string[] = [];
  private readonly sweeping = new Set<string>();
  private readonly sweptImageIds = new Map<string, Set<string>>();
  private run: Promise<void> | null = null;
  /** The heads of scripts next in the queue, fetched with an earlier one's: when they came, or still coming. */
  private readonly headsAhead = new Map<string, Promise<{ at: number; heads: (YDocHead | null)[] } | null>>();
  /** Scripts not swept once since the start: pending until they are. */
  private readonly unswept = new Set<string>();
  private readonly sweptOnce = new Set<string>();

  constructor(
    private readonly context: SyncContext,
    private readonly channels: ChannelSet,
    private readonly images: ImageSync,
    private readonly events: ScriptEvents,
  ) {}

  /** Whether the script is open (or opening) for the sync. */
  has(documentId: string): boolean {
    return this.mirrored.has(documentId);
  }

  /** The script open in the editor goes on a live channel, the one before it back to the sweep. */
  editorScriptChanged(): void {
    const manifest = this.context.ownManifest();
    if (manifest !== null && this.channels.hasConnection && !this.context.isStopped()) this.follow(manifest);
  }

  /** The scripts kept on live channels: all of a small project, else the one open in the editor. */
  private liveIds(ids: string[]): Set<string> {
    if (ids.length <= liveScriptLimit) return new Set(ids);
    const editing = this.context.options.workspace.getState().session?.documentId;
    return new Set(editing !== undefined && ids.includes(editing) ? [editing] : []);
  }

  /** Opens the live scripts of the manifest, closes the others and queues them for the sweep. */
  follow(manifest: ProjectStructure): void {
    const listed = projectDocumentIds(manifest);
    const ids = new Set(listed);
    const live = this.liveIds(listed);
    for (const id of live) if (!this.mirrored.has(id)) void this.open(id);
    for (const [id, held] of [...this.mirrored]) {
      if (held !== 'opening' && !live.has(id) && !this.sweeping.has(id)) this.close(id);
    }
    for (const id of this.sweptImageIds.keys()) if (!ids.has(id)) this.sweptImageIds.delete(id);
    for (const id of this.unswept) if (!ids.has(id)) this.unswept.delete(id);
    const queued = new Set(this.queue);
    for (const id of listed) {
      if (live.has(id) || queued.has(id) || this.sweeping.has(id) || this.sweptImageIds.has(id)) continue;
      this.queue.push(id);
      if (!this.sweptOnce.has(id)) this.unswept.add(id);
    }
    this.queue = this.queue.filter((id) => ids.has(id) && !live.has(id));
    if (this.queue.length > 0) this.startSweep();
  }

  /**
   * Sweeps the queued scripts a few at a time, a new one as soon as one is done (a slow one holds
   * back no others), yielding after each; one sweep at a time.
   */
  private startSweep(): void {
    const { context } = this;
    if (this.run || !this.channels.hasConnection || context.isStopped()) return;
    context.timers.cancel('resweep');
    this.headsAhead.clear();
    const lane = async () => {
      while (this.queue.length > 0 && this.channels.hasConnection && !context.isStopped()) {
        await this.sweepOne(this.queue.shift()!);
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    };
    const run = Promise.all(Array.from({ length: sweepBatch }, lane)).then(() => undefined);
    const tracked = run
      .catch((failure: unknown) => console.error('The scripts could not be swept.', failure))
      .finally(() => {
        if (this.run === tracked) this.run = null;
        if (context.isStopped()) return;
        if (this.queue.length > 0) this.startSweep();
        else {
          context.timers.schedule('resweep', resweepAfterMs, () => this.resweep());
          this.images.scheduleSoon();
        }
        context.emitStatus();
      });
    this.run = tracked;
    context.emitStatus();
  }

  /** Every swept script again: what others changed in them meanwhile reaches the file. */
  resweep(): void {
    const manifest = this.context.ownManifest();
    if (!manifest || !this.channels.hasConnection) return;
    this.sweptImageIds.clear();
    this.follow(manifest);
  }

  /** One script: opened, in step with the service, written back when the service changed it, closed. */
  private async sweepOne(documentId: string): Promise<void> {
    const { context } = this;
    const manifest = context.ownManifest();
    if (context.isStopped() || !this.channels.hasConnection || manifest === null || this.mirrored.has(documentId)) return;
    if (!projectDocumentIds(manifest).includes(documentId)) return;
    this.sweeping.add(documentId);
    try {
      const sweptIds = await this.sweepStored(documentId);
      if (sweptIds !== null) {
        this.sweptImageIds.set(documentId, sweptIds);
        return;
      }
      if (context.isStopped() || !this.channels.hasConnection || this.mirrored.has(documentId)) return;
      await this.open(documentId);
      const held = this.mirrored.get(documentId);
      if (held === undefined || held === 'opening') return;
      const channels = documentDocNames(documentId).map((docName) => this.channels.get(docName));
      await Promise.all(channels.map((channel) => channel && this.inStep(channel)));
      if (context.isStopped() || this.mirrored.get(documentId) !== held) return;
      if (context.timers.has(`projection:${documentId}`)) {
        context.timers.cancel(`projection:${documentId}`);
        await this.writeBack(documentId);
      }
      if (context.isStopped() || this.mirrored.get(documentId) !== held) return;
      this.sweptImageIds.set(documentId, new Set(this.images.idsOf(held.doc)));
      const current = context.ownManifest();
      if (current === null || !this.liveIds(projectDocumentIds(current)).has(documentId)) this.close(documentId, true);
    } finally {
      this.sweeping.delete(documentId);
      this.unswept.delete(documentId);
      this.sweptOnce.add(documentId);
      context.emitStatus();
    }
  }

  /**
   * Brings the script and its comments in step from their stored bytes, without loading either
   * (a script without a stored state is filled from its content first): their image ids when
   * neither needs its document, else null (the service changed one, the script is loaded
   * already, could not be filled, or its channel was closed or refused).
   */
  private async sweepStored(documentId: string): Promise<Set<string> | null> {
    const { context } = this;
    const { storage, projectId } = context.options;
    const names = documentDocNames(documentId);
    if (names.some((docName) => yDocLoaded(storage, projectId, docName))) return null;
    const byHeads = await this.sweepHeads(documentId);
    if (byHeads !== null) return byHeads;
    if (context.isStopped() || !this.channels.hasConnection || this.mirrored.has(documentId)) return null;
    if (names.some((docName) => yDocLoaded(storage, projectId, docName))) return null;
    let stored: (Uint8Array | null)[];
    try {
      // The script and its comments in one call where the storage has it.
      const loaded = storage.loadYDocs ? await storage.loadYDocs(projectId, names) : await Promise.all(names.map((docName) => storage.loadYDoc(projectId, docName)));
      stored = loaded.map(storedUpdate);
    } catch {
      return null;
    }
    let [script] = stored;
    const [, comments] = stored;
    if (context.isStopped() || !this.channels.hasConnection || this.mirrored.has(documentId)) return null;
    if (names.some((docName) => yDocLoaded(storage, projectId, docName))) return null;
    if (script == null) {
      if (!this.channels.opensStored) return null;
      script = await this.fill(documentId);
      if (script === null || context.isStopped() || !this.channels.hasConnection || this.mirrored.has(documentId)) return null;
    }
    this.events.onHeld(documentId);
    return (await this.inStepStored(names, [script, comments ?? emptyUpdate])) ? imageIdsIn(script) : null;
  }

  /**
   * The script and its comments compared with the service from their heads alone: the script's
   * image ids when both are in step so, else null (a head the back end could not read, a script
   * without a stored state, or news either way: the bytes' road decides).
   */
  private async sweepHeads(documentId: string): Promise<Set<string> | null> {
    const { storage, projectId } = this.context.options;
    const names = documentDocNames(documentId);
    const heads = await this.headsOf(documentId);
    if (heads === null) return null;
    const [script, comments] = heads;
    // A script without a stored state is filled from its content on the bytes' road.
    if (!script || script.vector.size === 0 || !comments) return null;
    if (this.context.isStopped() || !this.channels.hasConnection || this.mirrored.has(documentId)) return null;
    if (names.some((docName) => yDocLoaded(storage, projectId, docName))) return null;
    this.events.onHeld(documentId);
    return (await this.inStepStored(names, [script, comments])) ? script.imageIds : null;
  }

  /**
   * The heads of the script and its comments: fetched with an earlier script's when that was
   * recent, else in one call together with those of the next scripts in the queue. Null where the
   * storage has no heads or the call failed.
   */
  private async headsOf(documentId: string): Promise<(YDocHead | null)[] | null> {
    const { storage, projectId } = this.context.options;
    const load = storage.loadYDocHeads?.bind(storage);
    if (!load) return null;
    const ahead = this.headsAhead.get(documentId);
    this.headsAhead.delete(documentId);
    if (ahead) {
      const fetched = await ahead;
      if (fetched !== null && performance.now() - fetched.at <= headsFreshMs) return fetched.heads;
    }
    const ids = [documentId, ...this.queue.filter((id) => !this.headsAhead.has(id)).slice(0, headsPerCall - 1)];
    const call = load(projectId, ids.flatMap((id) => documentDocNames(id))).then((heads) => ({ at: performance.now(), heads }));
    for (const [index, id] of ids.entries()) {
      if (index > 0) {
        this.headsAhead.set(
          id,
          call.then(
            ({ at, heads }) => ({ at, heads: heads.slice(2 * index, 2 * index + 2) }),
            () => null,
          ),
        );
      }
    }
    try {
      return (await call).heads.slice(0, 2);
    } catch {
      return null;
    }
  }

  /** Opens a stored channel for each name and waits: true when all came in step without news. */
  private async inStepStored(names: readonly string[], stored: readonly (Uint8Array | YDocHead)[]): Promise<boolean> {
    const { context } = this;
    const channels: StoredChannel[] = [];
    try {
      for (const [index, docName] of names.entries()) {
        let channel: StoredChannel | null;
        try {
          channel = this.channels.openStored(docName, { stored: stored[index]!, publishes: () => mayWrite(context.options.role(), docName) });
        } catch {
          // Stored bytes that do not decode: the document's road tells of the damage.
          return false;
        }
        if (channel === null) return false;
        channels.push(channel);
      }
      const outcomes = await Promise.all(
        channels.map((channel) => storedOutcome(channel, sweepInStepMs, () => context.isStopped() || !this.channels.hasConnection)),
      );
      return !outcomes.some((outcome) => outcome === 'changed' || outcome === 'closed');
    } finally {
      for (const channel of channels) channel.destroy();
      for (const docName of names) context.timers.cancel(`retry:${docName}`);
    }
  }

  /**
   * Fills a script without a stored state from its content and stores it: the fill's update,
   * which the stored sweep then sends as it is. Null where the document's road must take it (it
   * was stored or loaded meanwhile, its content does not read, or the fill gave no update).
   */
  private async fill(documentId: string): Promise<Uint8Array | null> {
    const { storage, projectId } = this.context.options;
    let handle: ReadyYDoc | null = null;
    try {
      handle = await openYDoc(storage, projectId, documentDocName(documentId));
      const { store } = handle.doc;
      if (!handle.isNew || store.clients.size > 0 || store.pendingStructs !== null || store.pendingDs !== null) return null;
      const ready = handle;
      const filled = await this.fillFromContent(ready, documentId, () => ready.isNew && store.clients.size === 0);
      if (!filled || filled.length === 0 || store.pendingStructs !== null || store.pendingDs !== null) return null;
      return filled.length === 1 ? filled[0]! : Y.mergeUpdates(filled);
    } catch {
      // The document's road opens it again and tells of the failure.
      return null;
    } finally {
      handle?.release({ closeNow: true });
    }
  }

  /**
   * Fills a new script's document from its stored content and leaves its cast for the folder's
   * roles; the fill's updates, or null when the content does not read or `stillNew` (asked once
   * the content is in) says the document no longer wants filling.
   */
  private async fillFromContent(handle: ReadyYDoc, documentId: string, stillNew: () => boolean): Promise<Uint8Array[] | null> {
    const { storage, projectId } = this.context.options;
    const stored = await storage.loadDocument(projectId, documentId);
    const parsed = parseContent(stored.contentJson);
    if (!parsed.ok) return null;
    rememberCast(projectId, documentId, stored.revision, parsed.document);
    if (!stillNew()) return null;
    const filled: Uint8Array[] = [];
    const take = (update: Uint8Array) => filled.push(update);
    handle.doc.on('update', take);
    try {
      await handle.initialize((doc) => seedScreenplayDoc(doc, parsed.document));
    } finally {
      handle.doc.off('update', take);
    }
    return filled;
  }

  /** Resolves once the channel is in step with nothing unconfirmed or unsent, is gone, or after the longest wait. */
  private inStep(channel: SyncChannel): Promise<void> {
    return new Promise((done) => {
      let ended = false;
      const check = () => {
        if (ended) return;
        const gone = this.context.isStopped() || !this.channels.holds(channel);
        if (!gone && !(channel.isSynced && !channel.hasUnsyncedChanges && !channel.holdsUnsent)) return;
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
      channel.on('unsent', check);
      channel.on('destroy', check);
      check();
    });
  }

  private async open(documentId: string): Promise<void> {
    const { context } = this;
    const { storage, projectId } = context.options;
    this.mirrored.set(documentId, 'opening');
    context.emitStatus();
    const forget = () => {
      if (this.mirrored.get(documentId) === 'opening') this.mirrored.delete(documentId);
      context.emitStatus();
    };
    let handle: ReadyYDoc | null = null;
    try {
      handle = await openYDoc(storage, projectId, documentDocName(documentId));
      if (handle.isNew) {
        // A screenplay without a stored state is filled once from its content, before the service sees it.
        const { doc } = handle;
        let empty = false;
        const filled = await this.fillFromContent(handle, documentId, () => {
          empty = doc.store.clients.size === 0;
          return true;
        });
        if (!filled) throw new Error(`Screenplay ${documentId} cannot be read.`);
        // The fill's updates hold the whole script: its image ids come from them, not from encoding it again.
        if (empty) this.images.remember(doc, new Set(filled.flatMap((update) => [...imageIdsIn(update)])));
      }
    } catch (failure) {
      console.error('A screenplay could not be opened for the sync.', failure);
      handle?.release();
      forget();
      return;
    }
    const manifest = context.ownManifest();
    const listed = manifest !== null && projectDocumentIds(manifest).includes(documentId);
    if (context.isStopped() || !this.channels.hasConnection || !listed || this.mirrored.get(documentId) !== 'opening') {
      handle.release();
      forget();
      return;
    }
    this.mirrored.set(documentId, handle);
    this.events.onHeld(documentId);
    const docName = documentDocName(documentId);
    const provider = this.channels.open(docName, handle.doc, { awareness: false });
    const doc = handle.doc;
    const observer: UpdateObserver = (_update, origin) => {
      this.images.forget(doc);
      if (origin === storageOrigin) return;
      this.images.scheduleSoon();
      if (origin === provider) this.scheduleWriteBack(documentId);
    };
    doc.on('update', observer);
    this.observers.set(documentId, observer);
    this.events.onOpened(documentId);
    context.emitStatus();
    await this.openComments(documentId);
  }

  private async openComments(documentId: string): Promise<void> {
    const { context } = this;
    let handle: ReadyYDoc;
    try {
      handle = await openYDoc(context.options.storage, context.options.projectId, commentsDocName(documentId));
    } catch (failure) {
      console.error('The comments of a screenplay could not be opened for the sync.', failure);
      return;
    }
    const held = this.mirrored.get(documentId);
    if (context.isStopped() || !this.channels.hasConnection || held === undefined || held === 'opening' || this.comments.has(documentId)) {
      handle.release();
      return;
    }
    this.comments.set(documentId, handle);
    this.channels.open(commentsDocName(documentId), handle.doc, { awareness: false });
    this.events.onOpened(documentId);
    context.emitStatus();
  }

  /** `swept`: its documents close at once instead of staying loaded for a while. */
  close(documentId: string, swept = false): void {
    for (const docName of documentDocNames(documentId)) this.channels.close(docName);
    this.comments.get(documentId)?.release({ closeNow: swept });
    this.comments.delete(documentId);
    const held = this.mirrored.get(documentId);
    if (held !== undefined && held !== 'opening') {
      const observer = this.observers.get(documentId);
      if (observer) held.doc.off('update', observer);
      this.images.forget(held.doc);
      held.release({ closeNow: swept });
    }
    this.observers.delete(documentId);
    this.mirrored.delete(documentId);
    this.context.timers.cancel(`projection:${documentId}`);
    this.context.emitStatus();
  }

  private scheduleWriteBack(documentId: string): void {
    this.context.timers.schedule(`projection:${documentId}`, this.context.options.projectionDelayMs ?? 1500, () => void this.writeBack(documentId));
  }

  private writeBack(documentId: string): Promise<void> {
    const held = this.mirrored.get(documentId);
    if (held === undefined || held === 'opening') return Promise.resolve();
    return writeBackScreenplay(
      this.context,
      documentId,
      held,
      () => this.mirrored.get(documentId) === held,
      () => this.scheduleWriteBack(documentId),
    );
  }

  /** The open scripts' and comments' handles by document name, for the role's filter. */
  handles(): [string, ReadyYDoc][] {
    const handles: [string, ReadyYDoc][] = [];
    for (const [documentId, held] of this.mirrored) if (held !== 'opening') handles.push([documentDocName(documentId), held]);
    for (const [documentId, held] of this.comments) handles.push([commentsDocName(documentId), held]);
    return handles;
  }

  /** The image ids of the open scripts and of those swept; a script in a sweep gives its ids when the sweep has it in step. */
  *imageIds(): Iterable<Set<string>> {
    for (const [documentId, held] of this.mirrored) {
      if (held !== 'opening' && !this.sweeping.has(documentId)) yield this.images.idsOf(held.doc);
    }
    yield* this.sweptImageIds.values();
  }

  /** Scripts still opening, and those not swept since the start, have not been in step yet. */
  pending(): number {
    let pending = 0;
    for (const held of this.mirrored.values()) if (held === 'opening') pending += 1;
    for (const id of this.unswept) if (!this.mirrored.has(id)) pending += 1;
    return pending;
  }

  /** Releases every handle; once stopped. */
  releaseAll(): void {
    for (const [id, held] of this.mirrored) {
      if (held === 'opening') continue;
      const observer = this.observers.get(id);
      if (observer) held.doc.off('update', observer);
      held.release();
    }
    this.mirrored.clear();
    this.observers.clear();
    for (const handle of this.comments.values()) handle.release();
    this.comments.clear();
  }
}
