/**
 * The library store: the user interface's copy of the library list with the state of the
 * listing. Only the first refresh shows "loading"; later ones keep the list on screen until the
 * new answer arrives. `createProject` does not catch: a failed creation reaches the caller and
 * leaves the list alone. Single-threaded (UI loop).
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import { toStorageError } from '../shell/errors';
import type { CreateProjectInput, LibraryEntry, ProjectStructure } from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';

export type LibraryStatus = 'idle' | 'loading' | 'ready' | 'error';

export type LibraryState = {
  status: LibraryStatus;
  projects: LibraryEntry[];
  error: string | null;
  refresh(): Promise<void>;
  createProject(input: CreateProjectInput): Promise<ProjectStructure>;
};
export type LibraryStore = StoreApi<LibraryState>;

export function createLibraryStore(storage: Pick<StorageAdapter, 'listProjects' | 'createProject'>): LibraryStore {
  return createStore<LibraryState>()((set, get) => ({
    status: 'idle',
    projects: [],
    error: null,
    async refresh() {
      if (get().status === 'idle') set({ status: 'loading' });
      try {
        const projects = await storage.listProjects();
        set({ status: 'ready', projects, error: null });
      } catch (failure) {
        set({ status: 'error', error: toStorageError(failure).message });
      }
    },
    async createProject(input) {
      const structure = await storage.createProject(input);
      await get().refresh();
      return structure;
    },
  }));
}
