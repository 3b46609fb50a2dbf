/** Starting and toggling the read-through of the open script from the menu, the palette and the key. */
import type { StoreApi } from 'zustand/vanilla';
import type { WorkspaceState } from '../../documents/workspaceStore';
import type { TableReadStore } from '../tableRead/tableReadStore';
import type { ReadThroughStore } from './readThroughStore';
import type { ReadFrom } from './steps';

type ReadingSession = { readThrough?: ReadThroughStore; tableRead?: TableReadStore } | null | undefined;

export function readThroughOf(session: unknown): ReadThroughStore | null {
  return (session as ReadingSession)?.readThrough ?? null;
}

export function tableReadOf(session: unknown): TableReadStore | null {
  return (session as ReadingSession)?.tableRead ?? null;
}

/** While the device takes part in a table read, the read-through cannot start. */
export function inTableRead(session: unknown): boolean {
  return tableReadOf(session)?.getState().joined === true;
}

/** Switches to the script view first, then runs on the next frame when the view had to change. */
export function inScriptView(workspace: StoreApi<WorkspaceState>, run: () => void): void {
  const held = workspace.getState();
  if (held.view === 'script') {
    run();
    return;
  }
  held.setView('script');
  requestAnimationFrame(run);
}

export function startReading(workspace: StoreApi<WorkspaceState>, session: unknown, from: ReadFrom): void {
  const store = readThroughOf(session);
  if (store === null || inTableRead(session)) return;
  inScriptView(workspace, () => {
    if (!inTableRead(session)) store.getState().start(from);
  });
}

/** The read-aloud key: in a table read its primary action; idle starts from the cursor, otherwise play and pause toggle. */
export function readThroughKey(workspace: StoreApi<WorkspaceState>, session: unknown): void {
  const table = tableReadOf(session);
  if (table !== null && table.getState().joined) {
    table.getState().primary();
    return;
  }
  const store = readThroughOf(session);
  if (store === null) return;
  if (store.getState().status === 'idle') startReading(workspace, session, 'cursor');
  else store.getState().toggle();
}
