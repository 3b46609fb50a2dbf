/**
 * STUB of the workspace store (owner: documents and the screenplay editor): the open project's
 * structure and the screenplay session, both absent until the workspace exists.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { FlushableSession } from '../closeGuard';
import type { ProjectStructure } from '../records';
import type { StorageAdapter } from '../storageAdapter';

export type WorkspaceState = {
  storage: StorageAdapter;
  manifest: ProjectStructure | null;
  session: FlushableSession | null;
  focusMode: boolean;
};
export type WorkspaceStore = StoreApi<WorkspaceState>;

export function createWorkspaceStore(storage: StorageAdapter): WorkspaceStore {
  return createStore<WorkspaceState>()(() => ({ storage, manifest: null, session: null, focusMode: false }));
}
