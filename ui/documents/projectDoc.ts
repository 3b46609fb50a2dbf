/**
 * Access to a project's shared Yjs document ("project"), held by the document registry under the
 * storage service and the key "<projectId>/project".
 *
 * The hooks keep the document retained while a component is subscribed; `withProjectDoc` holds
 * it for one change and its flush. Whoever lets go last starts the registry's delayed close.
 * A document that fails to open shows as {doc: null, error: text}. Single-threaded (UI loop).
 */
import { useCallback, useEffect, useMemo, useReducer, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import {
  acquireYDoc,
  flushAllYDocs,
  flushYDoc,
  openYDoc,
  yDocState,
  type YDocState,
} from './documentRegistry';
import type { YStorage } from './yDocPersistence';
import { useServices } from '../shell/services';

export const projectDocName = 'project';

export type Observe = (doc: Y.Doc, onChange: () => void) => () => void;
export type ProjectDocData<T> = { data: T | null; doc: Y.Doc | null; error: string | null };

/** Stores every open Yjs document of every project, each once its opening has finished. */
export const flushAllDocs: () => Promise<void> = flushAllYDocs;

const noDoc: YDocState = { doc: null, error: null };

function projectDocState(storage: YStorage, projectId: string | null | undefined): YDocState {
  if (!projectId) return noDoc;
  const state = yDocState(storage, projectId, projectDocName);
  // The registry answers a fresh empty state for a key it does not hold; one constant keeps the
  // snapshot stable between reads.
  return state.doc === null && state.error === null ? noDoc : state;
}

export function useProjectDocState(projectId: string | null | undefined): YDocState {
  const { storage } = useServices();
  const subscribe = useCallback(
    (onChange: () => void) => {
      if (!projectId) return () => undefined;
      const release = acquireYDoc(storage, projectId, projectDocName, onChange);
      return () => release();
    },
    [storage, projectId],
  );
  const snapshot = useCallback(() => projectDocState(storage, projectId), [storage, projectId]);
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

export function useDocSelector<T>(doc: Y.Doc | null | undefined, select: (doc: Y.Doc) => T, observe: Observe): T | null {
  const [version, bump] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    if (!doc) return;
    const unsubscribe = observe(doc, bump);
    // A change between the render and this subscription would otherwise go unseen.
    bump();
    return unsubscribe;
  }, [doc, select, observe]);

  // `version` recomputes the selection after every reported change.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => (doc ? select(doc) : null), [doc, select, version]);
}

export function useProjectDoc<T>(projectId: string | null | undefined, select: (doc: Y.Doc) => T, observe: Observe): ProjectDocData<T> {
  const { doc, error } = useProjectDocState(projectId);
  const data = useDocSelector(doc, select, observe);
  return { data, doc, error };
}

/**
 * Opens the project document (or joins its open entry), runs `change`, and stores the result.
 * The document is released in every case; a failed change wins over a failed flush.
 */
export async function withProjectDoc<T>(storage: YStorage, projectId: string, change: (doc: Y.Doc) => T | Promise<T>): Promise<T> {
  const handle = await openYDoc(storage, projectId, projectDocName);
  try {
    let result: T;
    try {
      result = await change(handle.doc);
    } catch (failure) {
      // Whatever the change did apply is in the document already; store it all the same.
      await handle.persistence.flush().catch(() => undefined);
      throw failure;
    }
    await handle.persistence.flush();
    return result;
  } finally {
    handle.release();
  }
}

/** Stores the project document; one that is closing is waited for until its close is done. */
export async function saveProjectDoc(storage: YStorage, projectId: string): Promise<void> {
  await flushYDoc(storage, projectId, projectDocName);
  // A close that failed puts its entry back open with the unsaved updates: store them now, so
  // the failure reaches the caller instead of passing as saved.
  await flushYDoc(storage, projectId, projectDocName);
}
