/** Starting and toggling the read-through of the open script from the menu, the palette and the key. */
import type { StoreApi } from 'zustand/vanilla';
import type { WorkspaceState } from '../../library/workspaceStore';
import type { ReadThroughStore } from './readThroughStore';
import type { ReadFrom } from './steps';

type ReadingSession = { readThrough?: ReadThroughStore } | null | undefined;

export function readThroughOf(session: unknown): ReadThroughStore | null {
  return (session as ReadingSession)?.readThrough ?? null;
}

/** Switches to the script view first; when the view had to change, starts on the next frame. */
export function startReading(workspace: StoreApi<WorkspaceState>, session: unknown, from: ReadFrom): void {
  const store = readThroughOf(session);
  if (store === null) return;
  const held = workspace.getState();
  if (held.view === 'script') {
    store.getState().start(from);
    return;
  }
  held.setView('script');
  requestAnimationFrame(() => store.getState().start(from));
}

/** The read-aloud key: idle starts from the cursor, otherwise play and pause toggle. */
export function readThroughKey(workspace: StoreApi<WorkspaceState>, session: unknown): void {
  const store = readThroughOf(session);
  if (store === null) return;
  if (store.getState().status === 'idle') startReading(workspace, session, 'cursor');
  else store.getState().toggle();
}
