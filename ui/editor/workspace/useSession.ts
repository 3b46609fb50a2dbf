/** Hooks over the open document session and its store. */
import { useSyncExternalStore } from 'react';
import { useWorkspaceStore } from '../../library/storeHooks';
import { asDocumentSession, type DocumentSession, type DocumentSessionFields } from './session';

export function useDocumentSession(): DocumentSession | null {
  return asDocumentSession(useWorkspaceStore((state) => state.session));
}

const noSubscription = () => () => undefined;

/** A field of the session store, or the fallback while there is no session store. */
export function useSessionField<T>(session: DocumentSession | null, select: (state: DocumentSessionFields) => T, fallback: T): T {
  const store = session?.store;
  return useSyncExternalStore(
    store ? store.subscribe : noSubscription,
    () => (store ? select(store.getState()) : fallback),
  );
}
