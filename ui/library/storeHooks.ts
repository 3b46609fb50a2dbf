/** The library store as a member of the page's stores, and its selector hook. */
import { useStore } from 'zustand';
import { useStores } from '../shell/services';
import type { LibraryState, LibraryStore } from './libraryStore';

declare module '../shell/services' {
  interface Stores {
    library: LibraryStore;
  }
}

export const useLibraryStore = <T,>(select: (state: LibraryState) => T): T => useStore(useStores().library, select);
