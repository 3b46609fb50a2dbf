/** The workspace store as a member of the page's stores, and its selector hook. */
import { useStore } from 'zustand';
import { useStores } from '../shell/services';
import type { WorkspaceState, WorkspaceStore } from './workspaceStore';

declare module '../shell/services' {
  interface Stores {
    workspace: WorkspaceStore;
  }
}

export const useWorkspaceStore = <T,>(select: (state: WorkspaceState) => T): T => useStore(useStores().workspace, select);
