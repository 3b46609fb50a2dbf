/**
 * The presence registry: the awareness of each open channel that carries one, by project id and
 * document name. The collaborator list and the editor's remote carets read it.
 */
import type { Awareness } from 'y-protocols/awareness';

/** Where the editor's remote carets read the awareness of one open screenplay. */
export interface RemoteCursorSource {
  awareness(): Awareness | null;
  subscribe(callback: () => void): () => void;
  documentId: string;
}

const registered = new Map<string, Awareness>();
const listeners = new Set<() => void>();

const keyOf = (projectId: string, docName: string) => `${projectId}/${docName}`;

/**
 * Registers an awareness, or with null removes the entry; with `previous` given, only while the
 * entry is still that one (else nothing changes and nobody is told).
 */
export function registerAwareness(projectId: string, docName: string, awareness: Awareness | null, previous?: Awareness): void {
  const key = keyOf(projectId, docName);
  if (awareness) registered.set(key, awareness);
  else if (previous === undefined || registered.get(key) === previous) registered.delete(key);
  else return;
  for (const listener of [...listeners]) listener();
}

export function awarenessOf(projectId: string, docName: string): Awareness | null {
  return registered.get(keyOf(projectId, docName)) ?? null;
}

export function onAwarenessChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The editor's collaborator carets of one screenplay, from the project's structure channel. */
export function presenceCursorSource(projectId: string, documentId: string): RemoteCursorSource {
  return { awareness: () => awarenessOf(projectId, 'structure'), subscribe: onAwarenessChange, documentId };
}
