/**
 * The services object and the stores object, one of each per page, in two contexts, and the
 * hooks that read them. The frame declares its own members here; each area that brings an
 * adapter or a store declares its member by augmenting `Services`, `ServerAdapter` or `Stores`
 * in a module of its own, and the composition root builds both objects and provides them. The
 * selector hooks re-render their caller when the selected value changes (compared with Object.is).
 */
import { createContext, useContext, type ReactNode } from 'react';
import { useStore } from 'zustand';
import type { PlatformAdapter } from './platformAdapter';
import type { ServerFrame } from './serverAdapter';
import type { SettingsStore } from './settingsStore';
import type { StorageAdapter } from './storageAdapter';
import type { UiState, UiStore } from './uiStore';

/** The desktop `server` object: the frame's part; the areas that use the service add theirs. */
export interface ServerAdapter extends ServerFrame {}

export interface Services {
  storage: StorageAdapter;
  platform: PlatformAdapter;
  server: ServerAdapter;
}

export interface Stores {
  settings: SettingsStore;
  ui: UiStore;
}

const ServicesContext = createContext<Services | null>(null);
const StoresContext = createContext<Stores | null>(null);

export function ServicesProvider({ services, stores, children }: { services: Services; stores: Stores; children: ReactNode }) {
  return (
    <ServicesContext.Provider value={services}>
      <StoresContext.Provider value={stores}>{children}</StoresContext.Provider>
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

export const useUiStore = <T,>(select: (state: UiState) => T): T => useStore(useStores().ui, select);
