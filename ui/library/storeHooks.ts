/** The library's stores as members of the page's stores, and the selector hooks that read them. */
import { useStore } from 'zustand';
import { useStores } from '../shell/services';
import type { LibraryState, LibraryStore } from './libraryStore';
import type { WorkspaceState, WorkspaceStore } from './workspaceStore';

declare module '../shell/services' {
  interface Stores {
    library: LibraryStore;
    workspace: WorkspaceStore;
  }
}

export const useLibraryStore = <T,>(select: (state: LibraryState) => T): T => useStore(useStores().library, select);
export const useWorkspaceStore = <T,>(select: (state: WorkspaceState) => T): T => useStore(useStores().workspace, select);
