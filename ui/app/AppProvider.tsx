/**
 * Makes the services and the stores available below it, in two contexts, and the hooks that
 * read them; also the frame's context, which the frame's own controls read. The selector hooks
 * re-render their caller when the selected value changes (compared with Object.is).
 */
import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { FrameProvider, type Frame } from '../shell/frame';
import type { AccountState } from '../account/accountStore';
import type { LibraryState } from '../library/libraryStore';
import type { WorkspaceState } from '../library/workspaceStore';
import { flushOpenDocuments } from '../shell/openDocuments';
import type { Services, Stores } from './stores';
import type { UiState } from './uiStore';

const ServicesContext = createContext<Services | null>(null);
const StoresContext = createContext<Stores | null>(null);

export function AppProvider({ services, stores, children }: { services: Services; stores: Stores; children: ReactNode }) {
  const frame = useMemo<Frame>(
    () => ({
      platform: services.platform,
      settings: stores.settings,
      work: { session: () => stores.workspace.getState().session, flushAllDocs: flushOpenDocuments },
    }),
    [services, stores],
  );
  return (
    <ServicesContext.Provider value={services}>
      <StoresContext.Provider value={stores}>
        <FrameProvider frame={frame}>{children}</FrameProvider>
      </StoresContext.Provider>
    </ServicesContext.Provider>
  );
}

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('useServices must be used inside <AppProvider>.');
  return services;
}

export function useStores(): Stores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('useStores must be used inside <AppProvider>.');
  return stores;
}

export const useLibraryStore = <T,>(select: (state: LibraryState) => T): T => useStore(useStores().library, select);
export const useWorkspaceStore = <T,>(select: (state: WorkspaceState) => T): T => useStore(useStores().workspace, select);
export const useUiStore = <T,>(select: (state: UiState) => T): T => useStore(useStores().ui, select);
export const useAccountStore = <T,>(select: (state: AccountState) => T): T => useStore(useStores().account, select);

/** One function calling, in order, each argument that is a function, with the same arguments. */
export function combineHandlers<A extends unknown[]>(...handlers: unknown[]): (...args: A) => void {
  return (...args: A) => {
    for (const handler of handlers) {
      if (typeof handler === 'function') (handler as (...a: A) => void)(...args);
    }
  };
}
