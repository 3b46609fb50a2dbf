/** Hooks over the open document and its store. */
import { useSyncExternalStore } from 'react';
import { useWorkspaceStore } from './storeHooks';
import { asOpenDocument, type OpenDocument, type OpenDocumentFields } from './openDocument';

export function useOpenDocument(): OpenDocument | null {
  return asOpenDocument(useWorkspaceStore((state) => state.session));
}

const noSubscription = () => () => undefined;

/** A field of the open document's store, or the fallback while there is no store. */
export function useOpenDocumentField<T>(openDocument: OpenDocument | null, select: (state: OpenDocumentFields) => T, fallback: T): T {
  const store = openDocument?.store;
  return useSyncExternalStore(
    store ? store.subscribe : noSubscription,
    () => (store ? select(store.getState()) : fallback),
  );
}
