/** STUB of the library store (owner: projects and structure, `ui/library/`): holds nothing yet. */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { StorageAdapter } from '../storageAdapter';
import type { CloudAdapter } from './cloudAdapter';

export type LibraryState = { storage: StorageAdapter; cloud: CloudAdapter | null };
export type LibraryStore = StoreApi<LibraryState>;

export function createLibraryStore(storage: StorageAdapter, cloud: CloudAdapter | null): LibraryStore {
  return createStore<LibraryState>()(() => ({ storage, cloud }));
}
