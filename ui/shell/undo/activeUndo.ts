/**
 * The active undo target of the window: the undo state and names of the view that published
 * last, for the command palette. A view clears it only while it is still its own.
 */
import { useSyncExternalStore } from 'react';
import type { UndoNames, UndoState } from './types';

export type ActiveUndo = { state: UndoState; names: UndoNames };

let active: { owner: symbol; target: ActiveUndo } | null = null;
const listeners = new Set<() => void>();

const notify = () => {
  for (const listener of [...listeners]) listener();
};

export function publishActiveUndo(owner: symbol, target: ActiveUndo): void {
  active = { owner, target };
  notify();
}

export function clearActiveUndo(owner: symbol): void {
  if (active?.owner !== owner) return;
  active = null;
  notify();
}

export function activeUndo(): ActiveUndo | null {
  return active?.target ?? null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useActiveUndo(): ActiveUndo | null {
  return useSyncExternalStore(subscribe, activeUndo, activeUndo);
}
