/**
 * Hands out one shared Y.Doc per storage adapter, project and document name to any number of
 * users, loads it once, and closes it (flush, then compaction) 3 s after its last user let go.
 * A new acquisition while the old entry is still closing waits for that close, so it starts
 * from what the old one stored.
 *
 * A close that fails destroys nothing: the entry, with its unsaved updates, goes back to being
 * the open entry of its key, its scheduler keeps retrying, `flushAllYDocs` still reaches it, and
 * the close is tried again later. Should a newer entry have been opened meanwhile, the old
 * document's state is merged into it (and stored through it) before the old one is dropped.
 * Only a successful close or an explicit discard destroys a document. Single-threaded (UI loop).
 */
import * as Y from 'yjs';
import { toStorageError } from '../shell/errors';
import { provideDocumentFlush } from '../shell/openDocuments';
import type { SaveStatus } from './saveScheduler';
import { damagedRefusal, YDocPersistence, type YDocDamage, type YStorage } from './yDocPersistence';

export const documentDocName = (documentId: string) => `document:${documentId}`;
export const commentsDocName = (documentId: string) => `comments:${documentId}`;
export const chatDocName = (projectId: string) => `chat:${projectId}`;
export const documentDocNames = (documentId: string): [string, string] => [documentDocName(documentId), commentsDocName(documentId)];

export const closeDelayMs = 3000;
const closeRetryMaxMs = 30000;
/** Origin of the state of a document whose close failed, merged into its successor. */
const recoveredOrigin = Symbol('ydoc-recovered');

export type YDocState = { doc: Y.Doc | null; error: string | null };
/** `closeNow`: closes as soon as the last user let go, for a reader that will not come back soon. */
export type ReleaseOptions = { discard?: boolean; closeNow?: boolean };
type Listener = () => void;
type StatusListener = (status: SaveStatus) => void;

type YDocEntry = {
  key: string;
  storage: YStorage;
  projectId: string;
  docName: string;
  doc: Y.Doc;
  persistence: YDocPersistence | null;
  isNew: boolean;
  damage: YDocDamage | null;
  initializing: Promise<void> | null;
  opening: Promise<void>;
  state: YDocState;
  users: number;
  discard: boolean;
  closeTimer: ReturnType<typeof setTimeout> | null;
  closeAttempts: number;
  listeners: Set<Listener>;
  statusListeners: Set<StatusListener>;
};

export type ReadyYDoc = {
  doc: Y.Doc;
  persistence: YDocPersistence;
  readonly isNew: boolean;
  /** What of the stored state did not decode and was left out of `doc`; null when all did. */
  readonly damage: YDocDamage | null;
  /** Writes `doc` anew over the stored state and log; the damage is then gone. */
  rewrite(): Promise<void>;
  initialize(fill: (doc: Y.Doc) => void): Promise<void>;
  onStatus(listener: StatusListener): () => void;
  release(options?: ReleaseOptions): void;
};

type Maps = { open: Map<string, YDocEntry>; closing: Map<string, Promise<YDocEntry | null>> };
const registries = new WeakMap<YStorage, Maps>();
const allEntries = new Set<YDocEntry>();

function mapsOf(storage: YStorage): Maps {
  let maps = registries.get(storage);
  if (!maps) {
    maps = { open: new Map(), closing: new Map() };
    registries.set(storage, maps);
  }
  return maps;
}

const keyOf = (projectId: string, docName: string) => `${projectId}/${docName}`;

function setState(entry: YDocEntry, state: YDocState): void {
  entry.state = state;
  for (const listener of [...entry.listeners]) listener();
}

function destroy(entry: YDocEntry): void {
  allEntries.delete(entry);
  entry.doc.destroy();
}

function createEntry(storage: YStorage, projectId: string, docName: string): YDocEntry {
  const maps = mapsOf(storage);
  const key = keyOf(projectId, docName);
  const previous = maps.closing.get(key);
  const entry: YDocEntry = {
    key,
    storage,
    projectId,
    docName,
    doc: new Y.Doc(),
    persistence: null,
    isNew: false,
    damage: null,
    initializing: null,
    opening: Promise.resolve(),
    state: { doc: null, error: null },
    users: 0,
    discard: false,
    closeTimer: null,
    closeAttempts: 0,
    listeners: new Set(),
    statusListeners: new Set(),
  };
  allEntries.add(entry);
  const onStatus = (status: SaveStatus) => {
    const error = status.state === 'error' ? (status.errorCode ?? 'error') : null;
    if (error !== entry.state.error) setState(entry, { ...entry.state, error });
    for (const listener of [...entry.statusListeners]) listener(status);
  };
  entry.opening = (async () => {
    const unclosed = previous ? await previous : null;
    try {
      const { persistence, isNew, doc, damage } = await YDocPersistence.attach(entry.doc, { storage, projectId, docName, onStatus });
      entry.doc = doc;
      entry.persistence = persistence;
      entry.isNew = isNew;
      entry.damage = damage;
      if (unclosed) {
        Y.applyUpdate(entry.doc, Y.encodeStateAsUpdate(unclosed.doc), recoveredOrigin);
        unclosed.persistence?.stop();
        destroy(unclosed);
      }
      setState(entry, { doc: entry.doc, error: entry.state.error });
    } catch (failure) {
      setState(entry, { doc: null, error: toStorageError(failure).message });
    }
  })();
  return entry;
}

function scheduleClose(entry: YDocEntry, delay: number): void {
  if (entry.closeTimer !== null) clearTimeout(entry.closeTimer);
  entry.closeTimer = setTimeout(() => {
    entry.closeTimer = null;
    closeEntry(entry);
  }, delay);
}

function closeEntry(entry: YDocEntry): void {
  const maps = mapsOf(entry.storage);
  if (entry.users > 0 || maps.open.get(entry.key) !== entry) return;
  maps.open.delete(entry.key);
  const closing = (async (): Promise<YDocEntry | null> => {
    await entry.opening;
    try {
      if (entry.discard) entry.persistence?.stop();
      else await entry.persistence?.close();
    } catch (failure) {
      console.error('The project data could not be stored.', failure);
      entry.closeAttempts += 1;
      if (!maps.open.has(entry.key)) {
        // Nobody took the key meanwhile: the entry stays open with its unsaved updates.
        maps.open.set(entry.key, entry);
        if (entry.users === 0) scheduleClose(entry, Math.min(closeRetryMaxMs, closeDelayMs * 2 ** entry.closeAttempts));
        return null;
      }
      return entry; // the newer entry of the key takes this document's state over
    }
    destroy(entry);
    return null;
  })();
  maps.closing.set(entry.key, closing);
  void closing.finally(() => {
    if (maps.closing.get(entry.key) === closing) maps.closing.delete(entry.key);
  });
}

export function acquireYDoc(
  storage: YStorage,
  projectId: string,
  docName: string,
  listener: Listener,
): (options?: ReleaseOptions) => void {
  const maps = mapsOf(storage);
  const key = keyOf(projectId, docName);
  let entry = maps.open.get(key);
  if (!entry) {
    entry = createEntry(storage, projectId, docName);
    maps.open.set(key, entry);
  }
  const held = entry;
  if (held.closeTimer !== null) {
    clearTimeout(held.closeTimer);
    held.closeTimer = null;
  }
  held.users += 1;
  held.discard = false;
  held.listeners.add(listener);
  let released = false;
  return (options) => {
    if (released) return;
    released = true;
    held.listeners.delete(listener);
    held.users -= 1;
    if (held.users === 0) {
      held.discard = options?.discard === true;
      scheduleClose(held, options?.closeNow ? 0 : closeDelayMs);
    }
  };
}

export function yDocState(storage: YStorage, projectId: string, docName: string): YDocState {
  return mapsOf(storage).open.get(keyOf(projectId, docName))?.state ?? { doc: null, error: null };
}

/** Whether the document is loaded: open, or still closing. */
export function yDocLoaded(storage: YStorage, projectId: string, docName: string): boolean {
  const maps = mapsOf(storage);
  const key = keyOf(projectId, docName);
  return maps.open.has(key) || maps.closing.has(key);
}

/**
 * A document whose stored state was damaged is refused (as one that could not be loaded) unless
 * `acceptDamaged`: only an opener that keeps the file aside and rewrites it takes what decoded.
 */
export function openYDoc(storage: YStorage, projectId: string, docName: string, options: { acceptDamaged?: boolean } = {}): Promise<ReadyYDoc> {
  return new Promise((resolve, reject) => {
    let settled = false;
    let release: ((options?: ReleaseOptions) => void) | null = null;
    // Set after the acquisition, inside which `check` may already run.
    // eslint-disable-next-line prefer-const
    let entry: YDocEntry | undefined;
    const check = () => {
      if (settled || !release || !entry) return;
      const current = entry;
      const { doc, error } = current.state;
      if (doc && current.persistence && current.damage !== null && options.acceptDamaged !== true) {
        settled = true;
        release();
        reject(new Error(damagedRefusal));
      } else if (doc && current.persistence) {
        settled = true;
        const persistence = current.persistence;
        const handleRelease = release;
        resolve({
          doc,
          persistence,
          get isNew() {
            return current.isNew;
          },
          get damage() {
            return current.damage;
          },
          async rewrite() {
            await persistence.rewrite();
            current.damage = null;
          },
          initialize(fill) {
            current.initializing ??= persistence.initialize(fill).then(
              () => {
                current.isNew = false;
              },
              (failure: unknown) => {
                current.initializing = null;
                throw failure;
              },
            );
            return current.initializing;
          },
          onStatus(listener) {
            current.statusListeners.add(listener);
            return () => current.statusListeners.delete(listener);
          },
          release: handleRelease,
        });
      } else if (!doc && error !== null) {
        settled = true;
        release();
        reject(new Error(error));
      }
    };
    release = acquireYDoc(storage, projectId, docName, check);
    entry = mapsOf(storage).open.get(keyOf(projectId, docName));
    check();
  });
}

export async function flushYDoc(storage: YStorage, projectId: string, docName: string): Promise<void> {
  const maps = mapsOf(storage);
  const key = keyOf(projectId, docName);
  const entry = maps.open.get(key);
  if (!entry) {
    await maps.closing.get(key);
    return;
  }
  await entry.opening;
  await entry.persistence?.flush();
}

/** Stores everything of every document not yet destroyed, closing ones included. */
export async function flushAllYDocs(): Promise<void> {
  const results = await Promise.allSettled(
    [...allEntries].map(async (entry) => {
      await entry.opening;
      await entry.persistence?.flush();
    }),
  );
  const failed = results.find((result) => result.status === 'rejected');
  if (failed) throw failed.reason;
}

provideDocumentFlush(flushAllYDocs);
