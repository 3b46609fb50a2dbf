/**
 * Loaded images per project and image id, shown as object URLs. Two views asking for the same
 * key share one load: the first request puts the "loading" entry in place before it asks the
 * back end. A project's entries are dropped and their URLs revoked when the project closes.
 */
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import type { ImageBytes, StorageAdapter } from '../shell/storageAdapter';
import { assetPattern } from '../screenplay/contentSchema';

export type CacheEntry = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'failed' };

type ImageLoader = Pick<StorageAdapter, 'loadAsset'>;
type Subscriber = () => void;

const entries = new Map<string, CacheEntry>();
const subscribers = new Map<string, Set<Subscriber>>();

const keyOf = (projectId: string, assetId: string) => `${projectId}:${assetId}`;
const projectOf = (key: string) => key.slice(0, key.lastIndexOf(':'));

const objectUrl = (image: ImageBytes) => URL.createObjectURL(new Blob([image.data as Uint8Array<ArrayBuffer>], { type: image.mime }));

function notify(key: string): void {
  for (const subscriber of [...(subscribers.get(key) ?? [])]) subscriber();
}

export function cacheEntry(projectId: string, assetId: string): CacheEntry | undefined {
  return entries.get(keyOf(projectId, assetId));
}

/** Starts the load of a key unless the cache has any entry for it. */
export function loadImage(storage: ImageLoader, projectId: string, assetId: string): void {
  const key = keyOf(projectId, assetId);
  if (entries.has(key)) return;
  const loading: CacheEntry = { state: 'loading' };
  entries.set(key, loading);
  // A load that outlives its entry (the project closed meanwhile) installs nothing.
  const settle = (next: CacheEntry) => {
    if (entries.get(key) !== loading) {
      if (next.state === 'ready') URL.revokeObjectURL(next.url);
      return;
    }
    entries.set(key, next);
    notify(key);
  };
  storage.loadAsset(projectId, assetId).then(
    (image) => settle({ state: 'ready', url: objectUrl(image) }),
    (failure: unknown) => {
      console.warn('An image could not be loaded.', failure);
      settle({ state: 'failed' });
    },
  );
}

/** Makes a just-stored image ready from its bytes; an entry already there stays as it is. */
export function seedImage(projectId: string, assetId: string, image: ImageBytes): void {
  const key = keyOf(projectId, assetId);
  if (entries.has(key)) return;
  entries.set(key, { state: 'ready', url: objectUrl(image) });
  notify(key);
}

export function subscribeImage(projectId: string, assetId: string, subscriber: Subscriber): () => void {
  const key = keyOf(projectId, assetId);
  let set = subscribers.get(key);
  if (set === undefined) subscribers.set(key, (set = new Set()));
  set.add(subscriber);
  return () => {
    const current = subscribers.get(key);
    current?.delete(subscriber);
    if (current?.size === 0) subscribers.delete(key);
  };
}

export function retryFailedImages(services: { storage: ImageLoader }, projectId: string, assetIds: readonly string[]): void {
  for (const assetId of assetIds) {
    const key = keyOf(projectId, assetId);
    if (entries.get(key)?.state !== 'failed') continue;
    entries.delete(key);
    if ((subscribers.get(key)?.size ?? 0) > 0) loadImage(services.storage, projectId, assetId);
  }
}

/** Forgets every image of a project and revokes its object URLs. */
export function dropProjectImages(projectId: string): void {
  for (const [key, entry] of [...entries]) {
    if (projectOf(key) !== projectId) continue;
    entries.delete(key);
    if (entry.state === 'ready') URL.revokeObjectURL(entry.url);
    notify(key);
  }
}

/** Drops the images of each project that the workspace lets go of. */
export function followProjectImages(workspace: {
  getState(): { projectId: string | null };
  subscribe(listener: (state: { projectId: string | null }, previous: { projectId: string | null }) => void): () => void;
}): () => void {
  return workspace.subscribe((state, previous) => {
    if (previous.projectId !== null && state.projectId !== previous.projectId) dropProjectImages(previous.projectId);
  });
}

const usable = (projectId: string, assetId: string) => projectId !== '' && assetPattern.test(assetId);

/** The image's object URL once loaded; null while it loads, when it failed, or for an empty or malformed id. */
export function useImageUrl(storage: ImageLoader, projectId: string, assetId: string): string | null {
  const active = usable(projectId, assetId);
  const subscribe = useCallback(
    (subscriber: Subscriber) => (active ? subscribeImage(projectId, assetId, subscriber) : () => undefined),
    [active, projectId, assetId],
  );
  const url = useSyncExternalStore(subscribe, () => {
      const entry = active ? entries.get(keyOf(projectId, assetId)) : undefined;
      return entry?.state === 'ready' ? entry.url : null;
  });
  useEffect(() => {
    if (active) loadImage(storage, projectId, assetId);
  }, [active, storage, projectId, assetId]);
  return url;
}
